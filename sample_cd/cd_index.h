// The CD's two index files. GJD.GJD is text naming the archives, one "NAME NUMBER" line each.
// DIR.RL is a run of 32-byte records, one per file: an unused word, the file's offset and
// length inside its archive, the archive number and an 18-byte NUL-padded name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/records.h"

namespace sample_cd {

inline constexpr std::size_t kDirRecordSize = testkit::kDirectoryRecordSize;
inline constexpr std::size_t kDirNameSize = testkit::kDirectoryNameSize;
inline constexpr std::size_t kArchiveNameMax = 12;

struct ArchiveEntry {
  std::string name;
  int number;  // 1..255
};

struct DirRecord {
  std::uint32_t id;  // not read by the game; we write a running number
  std::uint32_t offset;
  std::uint32_t length;
  std::uint16_t archive;
  std::string name;  // at most 18 characters
};

std::string FormatArchiveList(std::span<const ArchiveEntry> archives);
std::vector<ArchiveEntry> ParseArchiveList(std::string_view text);

void AppendDirRecord(std::vector<std::uint8_t>& out, const DirRecord& record);
std::vector<DirRecord> ParseDirRecords(std::span<const std::uint8_t> bytes);

}  // namespace sample_cd
