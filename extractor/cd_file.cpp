// The CD and its files, in folders or on an image: the one place that tells the two apart.
#include "extractor/cd_file.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/path.h"
#include "platform/system.h"

namespace korvane {
namespace {

// Sequential reads of raw sectors come in runs of this many.
constexpr std::size_t kScratchSectors = 32;

}  // namespace

// The flag is set before any work, so a second call returns at once, even if the first one threw.
void OpenCd(CdSource& cd) {
  if (cd.opened) return;
  cd.opened = true;
  const std::string path = cd.root.substr(0, cd.root.size() - 1);
  const platform::PathKind kind = platform::KindOfPath(path);
  // A root that is only a separator leaves an empty path here and stays a folder.
  if (path.empty() || (kind != platform::PathKind::kFile && kind != platform::PathKind::kDevice)) {
    return;
  }
  // The image is set before it is known to be readable. The other calls choose their branch by its
  // presence, so an unreadable image is not mistaken for a folder; `usable` then makes OpenCdFile
  // find nothing.
  cd.image.emplace();
  cd.usable = OpenDiscImage(path, cd.snapshots, *cd.image);
}

void LookUp(CdSource& cd, std::string_view folder, std::span<const std::string> names) {
  if (cd.image && cd.usable) LookUpOnDisc(*cd.image, cd.root, folder, names);
}

std::string PathOnCd(CdSource& cd, std::string_view folder, std::string_view name) {
  // On an image every name was looked up before: the path is composed as spelled.
  if (cd.image) return cd.root + std::string(folder) + platform::kSeparator + std::string(name);
  return platform::ResolvePath(cd.root, {folder, name}, cd.snapshots);
}

bool TakeInput(CdSource& cd, const std::string& path,
               std::vector<platform::FileIdentity>& guarded) {
  // An entry that is a folder on the image also counts as present here, though OpenCdFile refuses
  // it.
  if (cd.image) return FileOnDisc(*cd.image, path) != nullptr;
  // By name only: a file that cannot be opened now is guarded all the same.
  platform::FileIdentity identity;
  if (!platform::IdentifyPath(path, identity)) return false;
  guarded.push_back(identity);
  return true;
}

std::vector<platform::FileIdentity> Sources(const CdSource& cd) {
  if (cd.image) return cd.image->sources;
  return {};
}

std::string MediumPath(const CdSource& cd) { return cd.image ? cd.image->file.path : cd.root; }

bool IsOpticalDrive(const CdSource& cd) {
  return cd.image && cd.image->device && platform::IsOpticalDrive(cd.image->file);
}

CdFile InFolder(platform::File file) {
  CdFile cd;
  // The path is copied before the move, which may leave the source's path empty. The null image
  // sends later calls to the platform file.
  cd.path = file.path;
  cd.file = std::move(file);
  return cd;
}

platform::OpenStatus OpenCdFile(CdSource& cd, const std::string& path, CdFile& file) {
  if (!cd.image) {
    const platform::OpenStatus status =
        platform::OpenForReading(path, platform::Sharing::kReadersAndWriters, file.file);
    if (status == platform::OpenStatus::kOpened) file.path = path;
    return status;
  }
  if (!cd.usable) return platform::OpenStatus::kNotFound;
  const DiscFile* found = FileOnDisc(*cd.image, path);
  if (found == nullptr || found->folder) return platform::OpenStatus::kNotFound;
  // This points into `cd`, which must stay in place and keep its image while the file is open. The
  // extents are copied, so the looked-up entry itself is not held.
  file.image = &*cd.image;
  file.extents = *found;
  // A CdFile may be used again after closing, with the old position still in it.
  file.position = 0;
  file.path = path;
  return platform::OpenStatus::kOpened;
}

bool IsOpen(const CdFile& file) { return file.image != nullptr || file.file.is_open(); }

void RequireWhole(const CdFile& file, std::string_view name) {
  if (file.image != nullptr) RequireWholeOnDisc(*file.image, file.extents, name);
}

std::size_t Read(CdFile& file, std::span<std::uint8_t> buffer) {
  if (file.image == nullptr) return platform::Read(file.file, buffer);
  // Allocated at the first sequential read from an image and then kept, as closing does not
  // release it.
  if (file.scratch.empty()) file.scratch.resize(kScratchSectors * kRawSectorWithSubchannel);
  const std::size_t got = ReadDisc(*file.image, file.extents, file.position, buffer, file.scratch);
  // Reached only when the read did not throw, so a failed read leaves the position where it was.
  file.position += got;
  return got;
}

void Seek(CdFile& file, std::uint64_t offset) {
  if (file.image == nullptr) {
    platform::Seek(file.file, offset);
  } else {
    // Just recorded, with no check against the file's length; the next Read passes it on.
    file.position = offset;
  }
}

std::size_t ReadAt(CdFile& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                   std::span<std::uint8_t> scratch, bool& failed) {
  if (file.image == nullptr) return platform::ReadAt(file.file, offset, buffer, failed);
  try {
    // Uses the caller's scratch and leaves the file's own scratch and position alone, so that
    // reads from several threads do not disturb each other. Each thread needs its own buffers for
    // this.
    return ReadDisc(*file.image, file.extents, offset, buffer, scratch);
  } catch (const platform::IoFailure&) {
    // Turns the exception into the flag that the folder branch also reports through. On an image
    // the flag is never cleared here, so the caller must set it to false beforehand.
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
  // Dropping the pointer is all that closing means on an image: the handle is shared with the
  // other files on it and stays open.
  file.image = nullptr;
  if (file.file.is_open()) platform::Close(file.file);
}

bool TryClose(CdFile& file) {
  file.image = nullptr;
  // A file with no platform handle open counts as closed successfully.
  return !file.file.is_open() || platform::TryClose(file.file);
}

}  // namespace korvane
