// The archive name index: the text file that maps archive numbers (1 to 255) to the names of the
// archive files in the CD's media folder. Each line is a name, one space and a decimal number,
// ended by a line feed; bytes after the last line feed form no line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "extractor/cd_file.h"
#include "extractor/integer_text.h"
#include "platform/console.h"

namespace korvane {

struct ArchiveNameTable {
  static constexpr std::size_t kEntries = 255;
  static constexpr std::size_t kNameLimit = 12;  // longer names are cut to their first 12 bytes
  std::array<std::string, kEntries> names;       // names[0] is archive 1
};

// Reads the whole index, printing its progress line. Throws on a read error and on a line whose
// number is not an integer; lines with numbers outside 1 to 255 name no archive and are ignored.
void BuildArchiveNameTable(CdFile& index_file, ArchiveNameTable& table, platform::Console& console);

// One line taken apart while its bytes arrive, so that a line costs the same few bytes of memory
// however long it is. Until the first space comes the bytes may be the name or, when no space
// follows, all of the number text, so they feed both.
struct IndexLineReader {
  static constexpr std::size_t kShownLimit = 80;  // of the number text, in the failure message
  bool past_space = false;
  std::string name;      // the first kNameLimit bytes before the first space
  IntegerReader number;  // the number text so far
  std::string shown;     // the number text's first kShownLimit bytes, up to its first NUL
  bool shown_complete = false;
  std::uint64_t number_bytes = 0;  // the length of the number text so far
};

// Takes the next bytes of the current line (none of them a line feed).
void FeedIndexLine(IndexLineReader& reader, std::string_view bytes);

// Ends the line at its line feed: stores its name and makes the reader ready for the next line.
// Throws when the number text does not convert; nothing is stored then.
void EndIndexLine(IndexLineReader& reader, const std::string& index_path, ArchiveNameTable& table);

// The entry of an archive number; empty for numbers the index never named and for 0 and numbers
// above 255.
std::string_view ArchiveName(const ArchiveNameTable& table, std::uint32_t number);

}  // namespace korvane
