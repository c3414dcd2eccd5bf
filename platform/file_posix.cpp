// Files on POSIX systems, through plain descriptors. Large sequential transfers use the kernel's
// copy_file_range where it works and fall back to pread/write through the caller's buffer.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/host.h"

namespace platform {
namespace {

int Fd(const File& file) { return static_cast<int>(file.handle); }

// The path of the file behind the loop device `device`, as the kernel shows it; empty when it is
// no loop device (a partition of one has no such entry either).
std::string LoopBackingPath(dev_t device) {
  const std::string entry = "/sys/dev/block/" + std::to_string(major(device)) + ":" +
                            std::to_string(minor(device)) + "/loop/backing_file";
  const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::array<char, 4096> text{};
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t done = ::read(fd, text.data() + got, text.size() - got);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    got += static_cast<std::size_t>(done);
  }
  ::close(fd);
  if (got == 0 || got == text.size() || text[got - 1] != '\n') return {};  // cut, or not a path
  return std::string(text.data(), got - 1);
}

// A loop device shows the bytes of a file, but its own page cache is emptied soon after the last
// descriptor on it closes: every run would read the whole image through the loop driver into
// freshly allocated pages, while the file's pages stay cached between runs (docs/PERFORMANCE.md
// has the figures). Where the device is a plain window on the whole of one file (no offset, no
// transformation, the same size) and this very file (the kernel's device and inode numbers of it)
// can be opened for reading, that file is read instead: the same bytes. Returns its descriptor,
// or -1 to keep reading the device.
int OpenLoopBacking(int device_fd, const struct stat& device) {
  if (major(device.st_rdev) != LOOP_MAJOR) return -1;
  struct loop_info64 info {};
  if (::ioctl(device_fd, LOOP_GET_STATUS64, &info) != 0 || info.lo_offset != 0 ||
      info.lo_encrypt_type != LO_CRYPT_NONE) {
    return -1;
  }
  std::uint64_t device_bytes = 0;
  if (::ioctl(device_fd, BLKGETSIZE64, &device_bytes) != 0) return -1;
  const std::string path = LoopBackingPath(device.st_rdev);
  if (path.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat backing {};
  if (::fstat(fd, &backing) != 0 || !S_ISREG(backing.st_mode) ||
      static_cast<std::uint64_t>(backing.st_dev) != info.lo_device ||
      static_cast<std::uint64_t>(backing.st_ino) != info.lo_inode ||
      static_cast<std::uint64_t>(backing.st_size) != device_bytes ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens without blocking (a FIFO would otherwise wait for a writer), then makes sure the file is
// a regular one and returns the descriptor to blocking mode.
OpenStatus OpenRegular(const std::string& path, int flags, File& file, bool devices = false) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? OpenStatus::kNotFound : OpenStatus::kFailed;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || (devices && S_ISBLK(info.st_mode))) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return OpenStatus::kNotRegular;
  }
  if (S_ISBLK(info.st_mode)) {
    if (const int backing = OpenLoopBacking(fd, info); backing >= 0) {
      ::close(fd);
      fd = backing;
    }
  }
  ReleaseHandle(file);
  file.handle = fd;
  file.path = path;
  return OpenStatus::kOpened;
}

// Why a write of `written` bytes (none, or -1) stopped: a write that makes no progress without
// an error means the device is full.
int WriteError(ssize_t written) { return written < 0 ? errno : ENOSPC; }

// Moves the position to `offset` from where `whence` says; offsets past what off_t holds are
// refused as the kernel would refuse them.
int MovePosition(File& file, std::uint64_t offset, int whence) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
  return ::lseek(Fd(file), static_cast<off_t>(offset), whence) < 0 ? errno : 0;
}

}  // namespace

void ReleaseHandle(File& file) {
  if (file.is_open()) ::close(Fd(file));
  file.handle = File::kNoHandle;
}

OpenStatus OpenForReading(const std::string& path, Sharing /*sharing*/, File& file) {
  // POSIX has no mandatory share modes; other programs can always open the file.
  return OpenRegular(path, O_RDONLY, file);
}

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::kMissing;
  if (S_ISDIR(info.st_mode)) return PathKind::kFolder;
  if (S_ISREG(info.st_mode)) return PathKind::kFile;
  return S_ISBLK(info.st_mode) ? PathKind::kDevice : PathKind::kOther;
}

OpenStatus OpenFileOrDevice(const std::string& path, File& file) {
  return OpenRegular(path, O_RDONLY, file, true);
}

int HostIdentify(const File& file, FileIdentity& identity) {
  struct stat info {};
  if (::fstat(Fd(file), &info) != 0) return errno;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return 0;
}

int HostLinkCount(const File& file, std::uint64_t& links) {
  struct stat info {};
  if (::fstat(Fd(file), &info) != 0) return errno;
  links = static_cast<std::uint64_t>(info.st_nlink);
  return 0;
}

int HostIdentifyPath(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Nothing there, or nothing this process can reach: a path it cannot search is one through
    // which it can neither read the file nor write over it.
    const bool unreachable = errno == ENOENT || errno == ENOTDIR || errno == EACCES ||
                             errno == ELOOP || errno == ENAMETOOLONG;
    return unreachable ? kNoRegularFile : errno;
  }
  if (!S_ISREG(info.st_mode)) return kNoRegularFile;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return 0;
}

CreateStatus CreateNew(const std::string& path, File& file) {
  // O_EXCL fails on any existing entry, a symbolic link included, without following it; O_NOFOLLOW
  // says the same once more for kernels that would look at the link's target.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? CreateStatus::kNameTaken : CreateStatus::kFailed;
  ReleaseHandle(file);
  file.handle = fd;
  file.path = path;
  return CreateStatus::kCreated;
}

bool OpenExistingForWriting(const std::string& path, File& file, FileIdentity& identity) {
  // lstat sees the link itself, and a FIFO or device is refused before any open could touch it.
  // The open must then find the very file lstat saw, not one swapped in since.
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return false;
  File opened;
  if (OpenRegular(path, O_RDWR | O_NOFOLLOW, opened) != OpenStatus::kOpened ||
      HostIdentify(opened, identity) != 0 ||
      identity.volume != static_cast<std::uint64_t>(seen.st_dev) ||
      identity.index != static_cast<std::uint64_t>(seen.st_ino)) {
    return false;
  }
  file = std::move(opened);
  return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// Without replacing, a second name is made first, which fails with EEXIST when anything stands
// there, and the first is removed after; file systems without hard links get a check and a
// rename instead, which cannot tell a name taken in between.
RenameStatus RenameFile(const std::string& from, const std::string& to, bool replace, int& error) {
  if (!replace) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return RenameStatus::kRenamed;
    }
    if (errno == EEXIST) return RenameStatus::kNameTaken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
      error = errno;
      return RenameStatus::kFailed;
    }
    struct stat status {};
    if (::lstat(to.c_str(), &status) == 0) return RenameStatus::kNameTaken;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return RenameStatus::kRenamed;
  error = errno;
  return RenameStatus::kFailed;
}

int HostRead(File& file, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    const ssize_t done = ::read(Fd(file), buffer.data() + got, buffer.size() - got);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return 0;
}

int HostReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    const ssize_t done = ::pread(Fd(file), buffer.data() + got, buffer.size() - got,
                                 static_cast<off_t>(offset + got));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return 0;
}

int HostWrite(File& file, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t written = ::write(Fd(file), data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return WriteError(written);
    data = data.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

int HostWriteAt(File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t written =
        ::pwrite(Fd(file), data.data(), data.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return WriteError(written);
    data = data.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

int HostSkip(File& file, std::uint64_t count) { return MovePosition(file, count, SEEK_CUR); }

int HostSeek(File& file, std::uint64_t offset) { return MovePosition(file, offset, SEEK_SET); }

int HostPosition(File& file, std::uint64_t& position) {
  const off_t now = ::lseek(Fd(file), 0, SEEK_CUR);
  if (now < 0) return errno;
  position = static_cast<std::uint64_t>(now);
  return 0;
}

int HostSize(File& file, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(Fd(file), &info) != 0) return errno;
  if (S_ISBLK(info.st_mode)) {
    // A block device has no size of its own in its status; the medium in it has one.
    std::uint64_t bytes = 0;
    if (::ioctl(Fd(file), BLKGETSIZE64, &bytes) != 0) return errno;
    size = bytes;
    return 0;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int HostResize(File& file, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EFBIG;
  return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

void HostReserve(File& file, std::uint64_t bytes) {
  // Blocks set aside past the end (the size left to the writes) spare each buffered write to a
  // new page the file system's reservation of its block, which costs about as much as the copy.
  if (bytes == 0 || bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return;
  (void)::fallocate(Fd(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

std::uint64_t KernelCopy(File& source, std::uint64_t offset, std::uint64_t length, File& target) {
  // The kernel copies without bringing the bytes into user space. A refusal (another file
  // system, an old kernel) or an early stop leaves the rest to the caller's buffered loop, which
  // also tells a read error from a write error.
  constexpr std::uint64_t kKernelChunk = std::uint64_t{1} << 30;
  std::uint64_t copied = 0;
  while (copied < length) {
    off_t from = static_cast<off_t>(offset + copied);
    const auto chunk = static_cast<std::size_t>(std::min(length - copied, kKernelChunk));
    const ssize_t done = ::copy_file_range(Fd(source), &from, Fd(target), nullptr, chunk, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    copied += static_cast<std::uint64_t>(done);
  }
  return copied;
}

int HostClose(File& file) {
  const int fd = Fd(file);
  file.handle = File::kNoHandle;
  // After EINTR the descriptor is gone on Linux; only a real error is a failure.
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

}  // namespace platform
