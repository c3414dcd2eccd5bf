// Reading the archive name index.
#include "extractor/archive_index.h"

#include <stdexcept>
#include <vector>

namespace korvane {
namespace {

// Converts number text piece by piece while keeping a short copy of it for the failure message.
// FeedIndexLine calls this for each piece, and EndIndexLine later takes the value and the copy
// from the reader. All bytes are counted and converted, even after the copy has stopped growing.
void FeedNumberText(IndexLineReader& reader, std::string_view bytes) {
  reader.number_bytes += bytes.size();
  FeedInteger(reader.number, bytes);
  if (reader.shown_complete) return;
  // Bytes after a NUL take no part in the conversion and are not shown.
  const std::string_view part = bytes.substr(0, IndexLineReader::kShownLimit - reader.shown.size());
  const std::size_t nul = part.find('\0');
  reader.shown.append(part.substr(0, nul));
  // The flag is needed for the NUL case: the copy may then be shorter than the limit, and a later
  // piece would otherwise be appended to it.
  reader.shown_complete =
      nul != std::string_view::npos || reader.shown.size() == IndexLineReader::kShownLimit;
}

}  // namespace

void FeedIndexLine(IndexLineReader& reader, std::string_view bytes) {
  if (!reader.past_space) {
    // The first space splits the name from the number; a line without one is all number text.
    const std::size_t space = bytes.find(' ');
    const std::string_view head = bytes.substr(0, space);
    // The room left cannot go below zero, as no append exceeds it: 16 bytes arriving as 10 and 6
    // add 10, then 2.
    reader.name.append(head.substr(0, ArchiveNameTable::kNameLimit - reader.name.size()));
    FeedNumberText(reader, head);
    if (space == std::string_view::npos) return;
    reader.past_space = true;
    // What was fed as number text turned out to be the name, so the number starts afresh; only the
    // name is kept.
    reader.number = IntegerReader{};
    reader.shown.clear();
    reader.shown_complete = false;
    reader.number_bytes = 0;
    bytes.remove_prefix(space + 1);
  }
  FeedNumberText(reader, bytes);
}

void EndIndexLine(IndexLineReader& reader, const std::string& index_path, ArchiveNameTable& table) {
  const std::optional<std::int32_t> number = IntegerValue(reader.number);
  if (!number) {
    std::string shown = reader.shown;
    // Exactly 80 bytes are shown as they are; from 81 on the dots mark the cut.
    if (shown.size() == IndexLineReader::kShownLimit &&
        reader.number_bytes > IndexLineReader::kShownLimit) {
      shown += "...";
    }
    reader = IndexLineReader{};
    throw std::runtime_error("'" + shown + "' is not a valid integer value in " + index_path);
  }
  if (*number >= 1 && *number <= static_cast<std::int32_t>(ArchiveNameTable::kEntries)) {
    // A line holding just "17" has also gathered "17" as its name, so entry 17 is set empty
    // instead. A repeated number overwrites the earlier name.
    table.names[static_cast<std::size_t>(*number - 1)] = reader.past_space ? reader.name : "";
  }
  reader = IndexLineReader{};
}

void BuildArchiveNameTable(CdFile& index_file, ArchiveNameTable& table,
                           platform::Console& console) {
  platform::Write(console, "Building GJD index... ");
  table = ArchiveNameTable{};
  // Lives outside the chunk loop, so a line split between two chunks carries on.
  IndexLineReader reader;
  std::vector<std::uint8_t> chunk(std::size_t{64} * 1024);
  while (const std::size_t got = Read(index_file, chunk)) {
    std::string_view rest(reinterpret_cast<const char*>(chunk.data()), got);
    for (std::size_t end = 0; (end = rest.find('\n')) != std::string_view::npos;) {
      FeedIndexLine(reader, rest.substr(0, end));
      EndIndexLine(reader, index_file.path, table);
      rest.remove_prefix(end + 1);
    }
    // Bytes after the last line feed wait for theirs; without one they never form a line.
    FeedIndexLine(reader, rest);
  }
  platform::WriteLine(console, "finished");
}

// The view points into the table's own string, so it must not be used after that entry changes.
std::string_view ArchiveName(const ArchiveNameTable& table, std::uint32_t number) {
  if (number < 1 || number > ArchiveNameTable::kEntries) return {};
  return table.names[number - 1];
}

}  // namespace korvane
