// File operations that every host does the same way on top of its own primitives.
#include <algorithm>
#include <utility>

#include "platform/failure.h"
#include "platform/file.h"
#include "platform/host.h"

namespace platform {

// The source gives up its handle, or both destructors would release the same one.
File::File(File&& other) noexcept : handle(other.handle), path(std::move(other.path)) {
  other.handle = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  // Assigning a file to itself must not release the handle it is about to keep.
  if (this != &other) {
    // The file held until now is released without a report of a failed close, as in the
    // destructor. Where the outcome matters, call Close or TryClose first.
    ReleaseHandle(*this);
    handle = std::exchange(other.handle, kNoHandle);
    path = std::move(other.path);
  }
  return *this;
}

File::~File() { ReleaseHandle(*this); }

std::size_t Read(File& file, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  if (const int error = HostRead(file, buffer, got); error != 0) {
    throw IoFailure("read", file.path, error);
  }
  return got;
}

std::size_t ReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer, bool& failed) {
  std::size_t got = 0;
  // Set on each call, so a true left over from an earlier read is cleared.
  failed = HostReadAt(file, offset, buffer, got) != 0;
  return got;
}

std::size_t ReadAtOrThrow(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  if (const int error = HostReadAt(file, offset, buffer, got); error != 0) {
    throw IoFailure("read", file.path, error);
  }
  return got;
}

bool TryWrite(File& file, std::span<const std::uint8_t> data) { return HostWrite(file, data) == 0; }

void Write(File& file, std::span<const std::uint8_t> data) {
  if (const int error = HostWrite(file, data); error != 0) {
    throw IoFailure("write", file.path, error);
  }
}

bool TryWriteAt(File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  return HostWriteAt(file, offset, data) == 0;
}

void Skip(File& file, std::uint64_t count) {
  if (const int error = HostSkip(file, count); error != 0) {
    throw IoFailure("seek in", file.path, error);
  }
}

void Seek(File& file, std::uint64_t offset) {
  if (const int error = HostSeek(file, offset); error != 0) {
    throw IoFailure("seek in", file.path, error);
  }
}

std::uint64_t Position(File& file) {
  std::uint64_t position = 0;
  if (const int error = HostPosition(file, position); error != 0) {
    throw IoFailure("seek in", file.path, error);
  }
  return position;
}

FileIdentity Identify(const File& file) {
  FileIdentity identity;
  if (const int error = HostIdentify(file, identity); error != 0) {
    throw IoFailure("open", file.path, error);
  }
  return identity;
}

bool HasOtherNames(const File& file) {
  std::uint64_t links = 0;
  // A count that cannot be told is taken as having other names. A count of 1 is just the name the
  // file was opened by; 2 or more means hard links.
  return HostLinkCount(file, links) != 0 || links > 1;
}

bool IdentifyPath(const std::string& path, FileIdentity& identity) {
  const int error = HostIdentifyPath(path, identity);
  // This value is the host's answer that no regular file is there, so it is sorted out before the
  // remaining codes are thrown as errors.
  if (error == kNoRegularFile) return false;
  if (error != 0) throw IoFailure("open", path, error);
  return true;
}

std::uint64_t Size(File& file) {
  std::uint64_t size = 0;
  if (const int error = HostSize(file, size); error != 0) {
    throw IoFailure("query the size of", file.path, error);
  }
  return size;
}

bool TrySize(File& file, std::uint64_t& size) { return HostSize(file, size) == 0; }

bool TryResize(File& file, std::uint64_t size) { return HostResize(file, size) == 0; }

void Reserve(File& file, std::uint64_t bytes) { HostReserve(file, bytes); }

bool TryClose(File& file) { return HostClose(file) == 0; }

void Close(File& file) {
  // HostClose gives up the handle even when it fails, so the destructor finds nothing left to
  // release and a second try is pointless.
  if (const int error = HostClose(file); error != 0) throw IoFailure("close", file.path, error);
}

bool OpenToOverwrite(const std::string& path, std::span<const FileIdentity> inputs, File& file) {
  // Opened into a local, so that a refusal closes it and leaves the caller's object as it was.
  File existing;
  FileIdentity identity;
  // Inputs are compared by identity, not by path, so an input reached through another hard link is
  // refused too.
  if (!OpenExistingForWriting(path, existing, identity) ||
      std::find(inputs.begin(), inputs.end(), identity) != inputs.end()) {
    return false;
  }
  file = std::move(existing);
  return true;
}

bool ReplaceExisting(const std::string& path, std::span<const FileIdentity> inputs, File& file) {
  File existing;
  // The order matters: the file is cut to nothing only after it has proved to be none of the
  // inputs.
  if (!OpenToOverwrite(path, inputs, existing) || !TryResize(existing, 0)) return false;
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
  // What the kernel copied has already moved the target's position, so the loop carries on from
  // there. With 60 of 100 bytes done, it reads on at offset + 60.
  if (method == CopyMethod::kKernelFirst)
    result.copied = KernelCopy(source, offset, length, target);
  // The buffer must not be empty while bytes remain, as a want of 0 would never advance the loop.
  while (result.copied < length) {
    // The minimum is taken in 64 bits, so a long length is not cut before the comparison. Ten
    // bytes through a buffer of four are asked for as 4, 4 and 2.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - result.copied, buffer.size()));
    const std::size_t got =
        ReadAt(source, offset + result.copied, buffer.first(want), result.read_failed);
    // Bytes read ahead of a read error are still written and counted. After a failed write the
    // whole piece stays uncounted, though part of it may have reached the target.
    if (got > 0 && !TryWrite(target, buffer.first(got))) {
      result.write_failed = true;
      break;
    }
    result.copied += got;
    // A short read is the end of the source or an error, and read_failed tells which.
    if (got < want) break;
  }
  return result;
}

}  // namespace platform
