// File operations that every host does the same way on top of its own primitives.
#include <algorithm>
#include <utility>

#include "platform/file.h"
#include "platform/host.h"

namespace platform {

File::File(File&& other) noexcept : handle(other.handle), path(std::move(other.path)) {
  other.handle = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    ReleaseHandle(*this);
    handle = std::exchange(other.handle, kNoHandle);
    path = std::move(other.path);
  }
  return *this;
}

File::~File() { ReleaseHandle(*this); }

bool ReplaceExisting(const std::string& path, std::span<const FileIdentity> inputs, File& file) {
  File existing;
  FileIdentity identity;
  if (!OpenExistingForWriting(path, existing, identity) ||
      std::find(inputs.begin(), inputs.end(), identity) != inputs.end() ||
      !TryResize(existing, 0)) {
    return false;
  }
  file = std::move(existing);
  return true;
}

bool CreateOrReplace(const std::string& path, File& file, std::span<const FileIdentity> inputs) {
  switch (CreateNew(path, file)) {
    case CreateStatus::kCreated:
      return true;
    case CreateStatus::kNameTaken:
      return ReplaceExisting(path, inputs, file);
    case CreateStatus::kFailed:
      break;
  }
  return false;
}

CopyResult CopyRange(File& source, std::uint64_t offset, std::uint64_t length, File& target,
                     std::span<std::uint8_t> buffer, CopyMethod method) {
  CopyResult result;
  if (method == CopyMethod::kKernelFirst)
    result.copied = KernelCopy(source, offset, length, target);
  while (result.copied < length) {
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - result.copied, buffer.size()));
    const std::size_t got =
        ReadAt(source, offset + result.copied, buffer.first(want), result.read_failed);
    if (got > 0 && !TryWrite(target, buffer.first(got))) {
      result.write_failed = true;
      break;
    }
    result.copied += got;
    if (got < want) break;
  }
  return result;
}

}  // namespace platform
