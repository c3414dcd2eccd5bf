// Reading the directory file through a buffer: thousands of 32-byte records come in with one
// read call per piece instead of one call each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extractor/cd_file.h"
#include "extractor/directory_record.h"

namespace korvane {

struct DirectoryReader {
  explicit DirectoryReader(CdFile& directory_file);

  static constexpr std::size_t kPieceRecords = 2048;  // 64 KiB a read
  CdFile& file;
  std::vector<std::uint8_t> piece;  // what the last read brought
  std::uint64_t piece_start = 0;    // where `piece` starts in the file
  std::size_t next = 0;             // offset in `piece` of the next record
};

// Where the next record starts in the file.
std::uint64_t RecordOffset(const DirectoryReader& reader);

// Goes back (or on) to the record at `offset`; within the piece read last it costs no read.
// Throws platform::IoFailure when the file's position cannot be set.
void SeekRecord(DirectoryReader& reader, std::uint64_t offset);

// The next record, or false at the end of the file. Throws platform::IoFailure on a read error and
// when the file ends inside a record; the records before it have been handed out by then.
bool NextRecord(DirectoryReader& reader, DirectoryRecord& record);

}  // namespace korvane
