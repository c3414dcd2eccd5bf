// The buffered walk over the directory file's records.
#include "extractor/directory_reader.h"

#include <span>
#include <string>

#include "platform/failure.h"

namespace korvane {

DirectoryReader::DirectoryReader(CdFile& directory_file) : file(directory_file) {}

bool NextRecord(DirectoryReader& reader, DirectoryRecord& record) {
  constexpr std::size_t kSize = DirectoryRecord::kSize;
  if (reader.next == reader.piece.size()) {
    // Read only when the earlier records are all handed out, so that a read error or a cut-short
    // record shows up exactly where a read per record would have met it.
    reader.piece_start += reader.piece.size();
    reader.next = 0;
    reader.piece.resize(DirectoryReader::kPieceRecords * kSize);
    try {
      reader.piece.resize(Read(reader.file, reader.piece));
    } catch (...) {
      reader.piece.clear();  // nothing was read: a later SeekRecord reads it again
      throw;
    }
    if (reader.piece.empty()) return false;
  }
  if (reader.piece.size() - reader.next < kSize) {
    throw platform::IoFailure("read", reader.file.path,
                              "the file ends inside a " + std::to_string(kSize) + "-byte record");
  }
  record = ReadDirectoryRecord(
      std::span<const std::uint8_t, kSize>(reader.piece.data() + reader.next, kSize));
  reader.next += kSize;
  return true;
}

std::uint64_t RecordOffset(const DirectoryReader& reader) {
  return reader.piece_start + reader.next;
}

void SeekRecord(DirectoryReader& reader, std::uint64_t offset) {
  if (!reader.piece.empty() && offset >= reader.piece_start &&
      offset - reader.piece_start <= reader.piece.size()) {
    reader.next = static_cast<std::size_t>(offset - reader.piece_start);
    return;
  }
  Seek(reader.file, offset);
  reader.piece.clear();
  reader.piece_start = offset;
  reader.next = 0;
}

}  // namespace korvane
