// Fuzz target for the archive name index and its number conversion. The input is the whole index
// file. Each number text is held against a second conversion built on std::from_chars, the whole
// text against a few rules every integer text obeys, and the table BuildArchiveNameTable fills
// against one made line by line here; the index fed to the line reader in small pieces must give
// the same table or the same failure.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "extractor/archive_index.h"
#include "extractor/integer_text.h"
#include "fuzz/scratch.h"
#include "platform/file.h"
#include "testkit/run_program.h"

namespace {

using korvane::ArchiveNameTable;

// The value of a whole text, fed to the reader at once.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  korvane::IntegerReader reader;
  korvane::FeedInteger(reader, text);
  return korvane::IntegerValue(reader);
}

// The digits of `text` in `base` as one value, or nothing when a character is not a digit, there
// are none, or the value is above `limit`.
std::optional<std::uint64_t> DigitsValue(std::string_view text, int base, std::uint64_t limit) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
    return std::nullopt;  // all digits, but more than 64 bits of them
  }
  if (error != std::errc() || end != text.data() + text.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

// An integer text: spaces, one sign, then decimal digits or a hexadecimal prefix and hexadecimal
// digits; the text ends at its first NUL. from_chars takes neither signs nor prefixes, so they
// are taken off here first.
std::optional<std::int32_t> ReferenceValue(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  while (text.starts_with(' ')) text.remove_prefix(1);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  std::size_t prefix = 0;
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) prefix = 1;
  if (text.starts_with("0x") || text.starts_with("0X")) prefix = 2;
  if (prefix > 0) {
    const auto bits = DigitsValue(text.substr(prefix), 16, 0xFFFFFFFFu);
    if (!bits) return std::nullopt;
    const auto pattern = static_cast<std::uint32_t>(*bits);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  }
  const auto magnitude = DigitsValue(text, 10, negative ? 2147483648u : 2147483647u);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

void CheckConversion(std::string_view text) {
  const std::optional<std::int32_t> value = ParseInteger(text);
  fuzz::Require(value == ReferenceValue(text), "the two conversions disagree");
  if (!value) return;
  fuzz::Require(ParseInteger(std::to_string(*value)) == value, "the decimal form converts back");
  fuzz::Require(ParseInteger("  " + std::string(text)) == value, "leading spaces are skipped");
  fuzz::Require(ParseInteger(std::string(text) + '\0' + "\r?") == value, "a NUL ends the text");
  if (text.find('\0') == std::string_view::npos) {
    fuzz::Require(!ParseInteger(std::string(text) + "\r"), "a carriage return is no digit");
  }
}

// The table the index must give, or nothing when one of its lines does not convert.
std::optional<ArchiveNameTable> ExpectedTable(std::string_view index) {
  ArchiveNameTable table;
  for (std::size_t end; (end = index.find('\n')) != std::string_view::npos;) {
    const std::string_view line = index.substr(0, end);
    index.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    const std::string_view number_text = space == line.npos ? line : line.substr(space + 1);
    const std::optional<std::int32_t> number = ReferenceValue(number_text);
    if (!number) return std::nullopt;
    if (*number < 1 || *number > 255) continue;
    const std::string_view name = space == line.npos ? "" : line.substr(0, space);
    table.names[static_cast<std::size_t>(*number - 1)] = name.substr(0, 12);
  }
  return table;
}

struct Taken {
  ArchiveNameTable table;
  std::string failure;
};

// The index fed to the line reader in pieces of 1 to 16 bytes, their lengths taken from the
// index's own bytes, so that pieces end anywhere inside a line.
Taken TakeInPieces(std::string_view index) {
  Taken taken;
  korvane::IndexLineReader reader;
  try {
    for (std::size_t at = 0; at < index.size();) {
      const std::size_t length =
          std::min<std::size_t>(1 + static_cast<unsigned char>(index[at]) % 16, index.size() - at);
      std::string_view piece = index.substr(at, length);
      at += length;
      for (std::size_t end; (end = piece.find('\n')) != std::string_view::npos;) {
        korvane::FeedIndexLine(reader, piece.substr(0, end));
        korvane::EndIndexLine(reader, "GJD.GJD", taken.table);
        piece.remove_prefix(end + 1);
      }
      korvane::FeedIndexLine(reader, piece);
    }
  } catch (const std::runtime_error& error) {
    taken.failure = error.what();
  }
  return taken;
}

void CheckIndex(std::string_view index) {
  const std::filesystem::path folder = fuzz::FreshScratch("archive-index");
  const std::string path = (folder / "GJD.GJD").string();
  testkit::WriteFile(path, index);
  platform::File file;
  fuzz::Require(platform::OpenForReading(path, platform::Sharing::kReadersAndWriters, file) ==
                    platform::OpenStatus::kOpened,
                "the index opens");
  ArchiveNameTable table;
  std::string printed;
  platform::Console console{&printed};
  std::string failure;
  korvane::CdFile cd = korvane::InFolder(std::move(file));
  try {
    korvane::BuildArchiveNameTable(cd, table, console);
  } catch (const std::runtime_error& error) {
    failure = error.what();
  }
  const Taken in_pieces = TakeInPieces(index);
  fuzz::Require(in_pieces.failure.empty() == failure.empty(), "pieces fail where the file fails");
  if (!failure.empty()) {
    const std::string ending = " in " + path;
    fuzz::Require(
        failure.substr(0, failure.size() - ending.size()) + " in GJD.GJD" == in_pieces.failure,
        "pieces fail with the file's message");
  }
  const std::optional<ArchiveNameTable> expected = ExpectedTable(index);
  if (!expected) {
    fuzz::Require(printed == "Building GJD index... ", "a failed index ends its open line");
    fuzz::Require(failure.ends_with(" is not a valid integer value in " + path),
                  "the failure names the index");
    return;
  }
  fuzz::Require(failure.empty(), "a valid index raises no failure: " + failure);
  fuzz::Require(printed == "Building GJD index... finished\n", "the progress line");
  fuzz::Require(table.names == expected->names, "the table holds the names of the index");
  fuzz::Require(in_pieces.table.names == expected->names, "pieces give the same table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::AsText({data, size});
  CheckConversion(text);
  CheckIndex(text);
  return 0;
}
