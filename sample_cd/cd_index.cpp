// Writing and reading the CD's index files. The readers are used to check what we wrote.
#include "sample_cd/cd_index.h"

#include <stdexcept>

#include "testkit/byte_order.h"
#include "testkit/records.h"

namespace sample_cd {

using testkit::ReadU16;
using testkit::ReadU32;

std::string FormatArchiveList(std::span<const ArchiveEntry> archives) {
  std::string text;
  for (const ArchiveEntry& archive : archives) {
    text += testkit::IndexLine(archive.name, archive.number);
  }
  return text;
}

// Takes the text line by line, cutting each finished line off the front. Empty text gives an empty
// list, but a blank line between entries has no space and throws.
std::vector<ArchiveEntry> ParseArchiveList(std::string_view text) {
  std::vector<ArchiveEntry> archives;
  while (!text.empty()) {
    // Without a final newline `end` is npos, and substr then takes all that is left, so the last
    // line may go unterminated.
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) throw std::runtime_error("archive line without number");
    // The name ends at the first space, so "A.GJD 3" gives "A.GJD" and 3; std::stoi throws when no
    // number follows.
    archives.push_back(
        {std::string(line.substr(0, space)), std::stoi(std::string(line.substr(space + 1)))});
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return archives;
}

void AppendDirRecord(std::vector<std::uint8_t>& out, const DirRecord& record) {
  if (record.name.size() > kDirNameSize) throw std::invalid_argument("file name too long");
  testkit::AppendDirectoryRecord(
      out, {record.id, record.offset, record.length, record.archive, record.name});
}

std::vector<DirRecord> ParseDirRecords(std::span<const std::uint8_t> bytes) {
  // Whole records only, so the reads below stay inside `bytes`; empty input passes and gives no
  // records.
  if (bytes.size() % kDirRecordSize != 0) throw std::runtime_error("DIR.RL size not 32-aligned");
  std::vector<DirRecord> records;
  for (std::size_t at = 0; at < bytes.size(); at += kDirRecordSize) {
    std::string name;
    // The name fills bytes 14 to 31, after three 4-byte words and a 2-byte number. One of 18
    // characters has no NUL, so the count must end the loop.
    for (std::size_t i = 0; i < kDirNameSize && bytes[at + 14 + i] != 0; ++i) {
      name.push_back(static_cast<char>(bytes[at + 14 + i]));
    }
    records.push_back({ReadU32(bytes, at), ReadU32(bytes, at + 4), ReadU32(bytes, at + 8),
                       ReadU16(bytes, at + 12), name});
  }
  return records;
}

}  // namespace sample_cd
