// Files on the CD, in folders or on an image.
#include "extractor/cd_file.h"

#include <algorithm>

#include "platform/failure.h"

namespace korvane {
namespace {

// Sequential reads of raw sectors come in runs of this many.
constexpr std::size_t kScratchSectors = 32;

}  // namespace

CdFile InFolder(platform::File file) {
  CdFile cd;
  cd.path = file.path;
  cd.file = std::move(file);
  return cd;
}

platform::OpenStatus OpenCdFile(DiscImage* image, const std::string& path, CdFile& file) {
  if (image == nullptr) {
    const platform::OpenStatus status =
        platform::OpenForReading(path, platform::Sharing::kReadersAndWriters, file.file);
    if (status == platform::OpenStatus::kOpened) file.path = path;
    return status;
  }
  const DiscFile* found = FileOnDisc(*image, path);
  if (found == nullptr || found->folder) return platform::OpenStatus::kNotFound;
  file.image = image;
  file.extents = *found;
  file.open_on_image = true;
  file.position = 0;
  file.path = path;
  return platform::OpenStatus::kOpened;
}

bool IsOpen(const CdFile& file) { return file.open_on_image || file.file.is_open(); }

std::size_t Read(CdFile& file, std::span<std::uint8_t> buffer) {
  if (file.image == nullptr) return platform::Read(file.file, buffer);
  if (file.scratch.empty()) file.scratch.resize(kScratchSectors * kRawSectorWithSubchannel);
  const std::size_t got = ReadDisc(*file.image, file.extents, file.position, buffer, file.scratch);
  file.position += got;
  return got;
}

void Seek(CdFile& file, std::uint64_t offset) {
  if (file.image == nullptr) {
    platform::Seek(file.file, offset);
  } else {
    file.position = offset;
  }
}

std::size_t ReadAt(CdFile& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                   std::span<std::uint8_t> scratch, bool& failed) {
  if (file.image == nullptr) return platform::ReadAt(file.file, offset, buffer, failed);
  try {
    return ReadDisc(*file.image, file.extents, offset, buffer, scratch);
  } catch (const platform::IoFailure&) {
    failed = true;
    return 0;
  }
}

platform::CopyResult CopyRange(CdFile& source, std::uint64_t offset, std::uint64_t length,
                               platform::File& target, std::span<std::uint8_t> buffer,
                               platform::CopyMethod method) {
  if (source.image == nullptr) {
    return platform::CopyRange(source.file, offset, length, target, buffer, method);
  }
  return CopyFromDisc(*source.image, source.extents, offset, length, target, buffer, method);
}

platform::FileIdentity Identify(const CdFile& file) {
  return platform::Identify(file.image != nullptr ? file.image->file : file.file);
}

void Close(CdFile& file) {
  file.open_on_image = false;
  if (file.file.is_open()) platform::Close(file.file);
}

bool TryClose(CdFile& file) {
  file.open_on_image = false;
  return !file.file.is_open() || platform::TryClose(file.file);
}

}  // namespace korvane
