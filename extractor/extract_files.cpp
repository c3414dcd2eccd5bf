// Extraction of the selected records.
#include "extractor/extract_files.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/directory.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace korvane {
namespace {

// Files are streamed through this much memory, whatever their length.
constexpr std::size_t kCopyBufferSize = 1 << 20;
// Lengths from 2^31 on are refused, as one copy of the original layout could never take them;
// offsets from 2^31 on cannot be reached.
constexpr std::uint32_t kLargestLength = 0x7FFFFFFF;
constexpr std::uint32_t kLargestOffset = 0x7FFFFFFF;

// Copies the record's bytes to `output`. A failed copy still leaves `length` bytes behind: those
// read from the offset, then zeros (a hole where the file system has them), never other bytes.
// An offset the archive cannot take fails the copy whatever the length, 0 included.
bool CopyRecord(const DirectoryRecord& record, platform::File& archive, platform::File& output,
                std::span<std::uint8_t> copy_buffer) {
  const bool reachable = record.offset <= kLargestOffset;
  platform::CopyResult result;
  if (reachable) {
    result = platform::CopyRange(archive, record.offset, record.length, output, copy_buffer);
  }
  if (result.write_failed) return false;
  if (result.copied < record.length && !platform::TryResize(output, record.length)) return false;
  return reachable && result.copied == record.length && !result.read_failed;
}

bool OpenArchive(const std::string& root, std::string_view name, platform::File& archive,
                 platform::FolderSnapshots& snapshots) {
  if (!platform::IsPlainFileName(name)) return false;
  const std::string path = platform::ResolvePath(root, {"MEDIA", name}, snapshots);
  return platform::OpenForReading(path, platform::Sharing::kReadersAndWriters, archive) ==
         platform::OpenStatus::kOpened;
}

// What the walk works with, the same for every record.
struct Walk {
  const std::string& root;
  const ArchiveNameTable& table;
  const platform::File& directory_file;
  std::span<std::uint8_t> copy_buffer;
  platform::Console& console;
  platform::FolderSnapshots& snapshots;
};

bool CreateOutput(std::string_view name, const platform::File& archive, const Walk& walk,
                  platform::File& output) {
  // Writing over a file being read (a run inside the media or the catalogue folder) would
  // destroy it.
  const std::string path(name);
  return platform::IsPlainFileName(name) && !platform::IsSameFile(archive, path) &&
         !platform::IsSameFile(walk.directory_file, path) &&
         platform::CreateOrReplace(path, output);
}

// Handles one selected record; true when its file was written in full.
bool ExtractRecord(const DirectoryRecord& record, const Walk& walk) {
  platform::Console& console = walk.console;
  const std::string_view archive_name = ArchiveName(walk.table, record.archive);
  std::string line = "Extracting ";
  line.append(NameField(record)).append(" from ").append(archive_name).append("... ");
  platform::Write(console, line);
  platform::File archive;
  if (!OpenArchive(walk.root, archive_name, archive, walk.snapshots)) {
    platform::WriteLine(console, "not on this CD");
    return false;
  }
  platform::File output;
  if (!CreateOutput(OutputName(record), archive, walk, output)) {
    platform::WriteLine(console, "error creating output file");
    platform::Close(archive);
    return false;
  }
  if (record.length > kLargestLength) {
    throw std::runtime_error("cannot copy " + std::string(OutputName(record)) + ": " +
                             std::to_string(record.length) +
                             " bytes is more than one copy can take");
  }
  const bool copied = CopyRecord(record, archive, output, walk.copy_buffer);
  platform::WriteLine(console, copied ? "finished" : "error copying data");
  platform::Close(output);
  platform::Close(archive);
  return copied;
}

}  // namespace

void ExtractFiles(platform::File& directory_file, SelectionFlags flags, const std::string& root,
                  const ArchiveNameTable& table, platform::Console& console,
                  platform::FolderSnapshots& snapshots) {
  platform::WriteLine(console, "Extracting files on this CD... ");
  platform::WriteLine(console);
  // Left unset, as every copy writes before it reads: zeroing a megabyte would cost more than a
  // small CD's whole walk, and pages a copy never reaches need no memory.
  const auto copy_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBufferSize);
  const Walk walk{root,    table,    directory_file, std::span(copy_buffer.get(), kCopyBufferSize),
                  console, snapshots};
  std::uint32_t extracted = 0;
  std::array<std::uint8_t, DirectoryRecord::kSize> bytes{};
  while (const std::size_t got = platform::Read(directory_file, bytes)) {
    if (got < bytes.size()) {
      throw platform::IoFailure(
          "read", directory_file.path,
          "the file ends inside a " + std::to_string(bytes.size()) + "-byte record");
    }
    const DirectoryRecord record = ReadDirectoryRecord(bytes);
    if (IsSelected(record, flags) && ExtractRecord(record, walk)) {
      ++extracted;
    }
  }
  platform::WriteLine(console);
  platform::WriteLine(console,
                      std::to_string(static_cast<std::int32_t>(extracted)) + " files extracted");
}

}  // namespace korvane
