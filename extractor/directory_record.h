// One record of the directory file: where a resource file's bytes lie in which archive, and its
// name. The directory file is nothing but these 32-byte records, one after the other:
//   0  4  not used here
//   4  4  offset of the file's first byte in its archive
//   8  4  length of the file in bytes
//  12  2  archive number, the key into the archive name index
//  14 18  file name, padded with NUL bytes (an 18-byte name has none)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "extractor/command_line.h"

namespace korvane {

struct DirectoryRecord {
  static constexpr std::size_t kSize = 32;
  static constexpr std::size_t kNameSize = 18;

  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint16_t archive = 0;
  std::array<char, kNameSize> name{};
};

DirectoryRecord ReadDirectoryRecord(std::span<const std::uint8_t, DirectoryRecord::kSize> bytes);

// All 18 bytes of the name field, NUL bytes and what follows them included.
std::string_view NameField(const DirectoryRecord& record);

// The name of the file to write: the field up to its first NUL byte.
std::string_view OutputName(const DirectoryRecord& record);

// Whether the flags select the record: all of them, or those whose upper-cased name field holds
// the extension of a chosen type anywhere.
bool IsSelected(const DirectoryRecord& record, SelectionFlags flags);

}  // namespace korvane
