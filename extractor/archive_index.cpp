// Reading the archive name index.
#include "extractor/archive_index.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "extractor/integer_text.h"

namespace korvane {

void StoreIndexLine(std::string_view line, const std::string& index_path, ArchiveNameTable& table) {
  // The first space splits the name from the number; a line without one is all number text.
  const std::size_t space = line.find(' ');
  const std::string_view name =
      space == std::string_view::npos ? std::string_view() : line.substr(0, space);
  const std::string_view number_text =
      space == std::string_view::npos ? line : line.substr(space + 1);
  const std::optional<std::int32_t> number = ParseInteger(number_text);
  if (!number) {
    // Bytes after a NUL took no part in the conversion; a long text is cut for the message.
    constexpr std::size_t kShownLimit = 80;
    std::string shown(number_text.substr(0, std::min(number_text.find('\0'), kShownLimit)));
    if (shown.size() == kShownLimit && number_text.size() > kShownLimit) shown += "...";
    throw std::runtime_error("'" + shown + "' is not a valid integer value in " + index_path);
  }
  if (*number < 1 || *number > static_cast<std::int32_t>(ArchiveNameTable::kEntries)) return;
  table.names[static_cast<std::size_t>(*number - 1)] = name.substr(0, ArchiveNameTable::kNameLimit);
}

void BuildArchiveNameTable(platform::File& index_file, ArchiveNameTable& table,
                           platform::Console& console) {
  platform::Write(console, "Building GJD index... ");
  table = ArchiveNameTable{};
  std::string line;
  std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
  while (const std::size_t got = platform::Read(index_file, chunk)) {
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        line += static_cast<char>(chunk[i]);
        continue;
      }
      StoreIndexLine(line, index_file.path, table);
      line.clear();
    }
  }
  platform::WriteLine(console, "finished");
}

std::string_view ArchiveName(const ArchiveNameTable& table, std::uint32_t number) {
  if (number < 1 || number > ArchiveNameTable::kEntries) return {};
  return table.names[number - 1];
}

}  // namespace korvane
