// Files on Windows, through the system's file handles. Offsets are 64-bit everywhere; transfers
// go in pieces of at most 1 MiB, as a single ReadFile or WriteFile takes a 32-bit count.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file.h"
#include "platform/host.h"

namespace platform {
namespace {

constexpr std::size_t kMaxTransfer = std::size_t{1} << 20;

HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(file.handle); }

int LastError() { return static_cast<int>(::GetLastError()); }

// Only files on a disk count: the console, a pipe, a printer or a serial port do not.
bool IsRegularFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void Adopt(HANDLE handle, const std::string& path, File& file) {
  ReleaseHandle(file);
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.path = path;
}

bool Seek(HANDLE handle, std::int64_t distance, DWORD method, std::uint64_t* position = nullptr) {
  LARGE_INTEGER move{};
  move.QuadPart = distance;
  LARGE_INTEGER now{};
  if (!::SetFilePointerEx(handle, move, &now, method)) return false;
  if (position != nullptr) *position = static_cast<std::uint64_t>(now.QuadPart);
  return true;
}

// Reads at most one piece; false on an error other than the end of the file.
bool ReadPiece(HANDLE handle, std::uint8_t* data, std::size_t size, DWORD& got) {
  got = 0;
  const auto want = static_cast<DWORD>(std::min(size, kMaxTransfer));
  return ::ReadFile(handle, data, want, &got, nullptr) || ::GetLastError() == ERROR_HANDLE_EOF;
}

// Why a file could not be opened: a folder is refused with "access denied", like a locked file.
OpenStatus FailedOpenStatus(const std::string& path) {
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return OpenStatus::kNotFound;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return OpenStatus::kNotRegular;
  }
  return OpenStatus::kFailed;
}

bool Inspect(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return ::GetFileInformationByHandle(handle, &info) != 0;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

}  // namespace

void ReleaseHandle(File& file) {
  if (file.is_open()) ::CloseHandle(Handle(file));
  file.handle = File::kNoHandle;
}

OpenStatus OpenForReading(const std::string& path, Sharing sharing, File& file) {
  const DWORD share =
      sharing == Sharing::kReadersOnly ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailedOpenStatus(path);
  if (!IsRegularFile(handle)) {
    ::CloseHandle(handle);
    return OpenStatus::kNotRegular;
  }
  Adopt(handle, path, file);
  return OpenStatus::kOpened;
}

int HostIdentify(const File& file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!Inspect(Handle(file), info)) return LastError();
  identity = IdentityOf(info);
  return 0;
}

CreateStatus CreateNew(const std::string& path, File& file) {
  // CREATE_NEW fails on any existing name, a reparse point included, without following it.
  const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateStatus::kNameTaken
                                                                       : CreateStatus::kFailed;
  }
  // Device names such as NUL "exist" everywhere and open as the device.
  if (!IsRegularFile(handle)) {
    ::CloseHandle(handle);
    return CreateStatus::kFailed;
  }
  Adopt(handle, path, file);
  return CreateStatus::kCreated;
}

PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
}

// Drives are read through their mounted file system here; only regular files are images.
OpenStatus OpenFileOrDevice(const std::string& path, File& file) {
  return OpenForReading(path, Sharing::kReadersAndWriters, file);
}

int HostLinkCount(const File& file, std::uint64_t& links) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!Inspect(Handle(file), info)) return LastError();
  links = info.nNumberOfLinks;
  return 0;
}

int HostIdentifyPath(const std::string& path, FileIdentity& identity) {
  // No access asked for: the identity is read even where the file's contents may not be.
  const HANDLE handle =
      ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Nothing there, or nothing this process can reach, as on the POSIX host.
    const DWORD error = ::GetLastError();
    const bool unreachable = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                             error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_NAME ||
                             error == ERROR_FILENAME_EXCED_RANGE;
    return unreachable ? kNoRegularFile : static_cast<int>(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  const bool inspected = disk && Inspect(handle, info);
  const int error = disk && !inspected ? LastError() : 0;
  ::CloseHandle(handle);
  if (error != 0) return error;
  if (!inspected || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kNoRegularFile;
  identity = IdentityOf(info);
  return 0;
}

bool OpenExistingForWriting(const std::string& path, File& file, FileIdentity& identity) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, so that its attributes
  // show what it is. Hidden and system files are refused, as creating over them always was.
  const HANDLE handle =
      ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD kRefused = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !Inspect(handle, info) ||
      (info.dwFileAttributes & kRefused) != 0) {
    ::CloseHandle(handle);
    return false;
  }
  identity = IdentityOf(info);
  Adopt(handle, path, file);
  return true;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

// MoveFileEx without MOVEFILE_REPLACE_EXISTING refuses any name that is taken.
RenameStatus RenameFile(const std::string& from, const std::string& to, bool replace, int& error) {
  if (::MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0) {
    return RenameStatus::kRenamed;
  }
  const DWORD code = ::GetLastError();
  if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
    return RenameStatus::kNameTaken;
  }
  error = static_cast<int>(code);
  return RenameStatus::kFailed;
}

int HostRead(File& file, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    DWORD done = 0;
    if (!ReadPiece(Handle(file), buffer.data() + got, buffer.size() - got, done)) {
      return LastError();
    }
    if (done == 0) break;
    got += done;
  }
  return 0;
}

// A positioned transfer moves the handle's one position there and back again; what the transfer
// says wins over the move back.
int HostReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  std::uint64_t position = 0;
  if (!Seek(Handle(file), 0, FILE_CURRENT, &position) ||
      !Seek(Handle(file), static_cast<std::int64_t>(offset), FILE_BEGIN)) {
    return LastError();
  }
  const int error = HostRead(file, buffer, got);
  Seek(Handle(file), static_cast<std::int64_t>(position), FILE_BEGIN);
  return error;
}

int HostWrite(File& file, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min(data.size(), kMaxTransfer));
    if (!::WriteFile(Handle(file), data.data(), chunk, &written, nullptr)) return LastError();
    // A write that makes no progress without an error means the disk is full.
    if (written == 0) return static_cast<int>(ERROR_DISK_FULL);
    data = data.subspan(written);
  }
  return 0;
}

int HostWriteAt(File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::uint64_t position = 0;
  if (!Seek(Handle(file), 0, FILE_CURRENT, &position) ||
      !Seek(Handle(file), static_cast<std::int64_t>(offset), FILE_BEGIN)) {
    return LastError();
  }
  const int error = HostWrite(file, data);
  if (!Seek(Handle(file), static_cast<std::int64_t>(position), FILE_BEGIN) && error == 0) {
    return LastError();
  }
  return error;
}

int HostSkip(File& file, std::uint64_t count) {
  return Seek(Handle(file), static_cast<std::int64_t>(count), FILE_CURRENT) ? 0 : LastError();
}

int HostSeek(File& file, std::uint64_t offset) {
  return Seek(Handle(file), static_cast<std::int64_t>(offset), FILE_BEGIN) ? 0 : LastError();
}

int HostPosition(File& file, std::uint64_t& position) {
  return Seek(Handle(file), 0, FILE_CURRENT, &position) ? 0 : LastError();
}

int HostSize(File& file, std::uint64_t& size) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(Handle(file), &length)) return LastError();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return 0;
}

int HostResize(File& file, std::uint64_t size) {
  std::uint64_t position = 0;
  if (!Seek(Handle(file), 0, FILE_CURRENT, &position) ||
      !Seek(Handle(file), static_cast<std::int64_t>(size), FILE_BEGIN)) {
    return LastError();
  }
  const int error = ::SetEndOfFile(Handle(file)) != 0 ? 0 : LastError();
  if (!Seek(Handle(file), static_cast<std::int64_t>(position), FILE_BEGIN) && error == 0) {
    return LastError();
  }
  return error;
}

// The writes find their own room: what setting it aside first would save there is unmeasured.
void HostReserve(File&, std::uint64_t) {}

// Windows has no ranged copy between open handles; the buffered loop does it all.
std::uint64_t KernelCopy(File&, std::uint64_t, std::uint64_t, File&) { return 0; }

int HostClose(File& file) {
  const HANDLE handle = Handle(file);
  file.handle = File::kNoHandle;
  return ::CloseHandle(handle) != 0 ? 0 : LastError();
}

}  // namespace platform
