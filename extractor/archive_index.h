// The archive name index: the text file that maps archive numbers (1 to 255) to the names of the
// archive files in the CD's media folder. Each line is a name, one space and a decimal number,
// ended by a line feed; bytes after the last line feed form no line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/file.h"

namespace korvane {

struct ArchiveNameTable {
  static constexpr std::size_t kEntries = 255;
  static constexpr std::size_t kNameLimit = 12;  // longer names are cut to their first 12 bytes
  std::array<std::string, kEntries> names;       // names[0] is archive 1
};

// Reads the whole index, printing its progress line. Throws on a read error and on a line whose
// number is not an integer; lines with numbers outside 1 to 255 name no archive and are ignored.
void BuildArchiveNameTable(platform::File& index_file, ArchiveNameTable& table,
                           platform::Console& console);

// Takes one line apart (without its line feed) and stores its name. Throws when the number text
// does not convert; nothing is stored then.
void StoreIndexLine(std::string_view line, const std::string& index_path, ArchiveNameTable& table);

// The entry of an archive number; empty for numbers the index never named and for 0 and numbers
// above 255.
std::string_view ArchiveName(const ArchiveNameTable& table, std::uint32_t number);

}  // namespace korvane
