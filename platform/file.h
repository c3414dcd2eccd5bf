// Files with the open modes the programs need. Every call says what happened; none prints.
// Offsets and sizes are 64-bit on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

enum class OpenStatus {
  kOpened,
  kNotFound,    // no such file
  kNotRegular,  // a directory, device, FIFO or socket
  kFailed,      // exists but cannot be opened (access denied, too many files, ...)
};

// While a file is open for reading, others may always read it; `kReadersOnly` also keeps them
// from writing it where the platform can enforce that.
enum class Sharing { kReadersAndWriters, kReadersOnly };

// An open file, closed when it goes out of scope unless Close() was called first.
struct File {
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool is_open() const { return handle != kNoHandle; }

  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle = kNoHandle;
  std::string path;  // as given when opened; used in failure messages
};

// Opens an existing regular file for reading; never creates one and never blocks.
OpenStatus OpenForReading(const std::string& path, Sharing sharing, File& file);

// Creates the file for reading and writing, replacing an existing file of that name. False when it
// cannot be created.
bool CreateOrReplace(const std::string& path, File& file);

// True when `path` names the same file as the open `file` (through links, too). A path that cannot
// be looked at names no open file.
bool IsSameFile(const File& file, const std::string& path);

// Reads until `buffer` is full or the end of the file; returns the number of bytes read.
// Throws IoFailure on a read error.
std::size_t Read(File& file, std::span<std::uint8_t> buffer);

// Reads at an absolute offset without moving the read position; returns the number of bytes read,
// fewer only at the end of the file. Returns what was read before an error and sets `failed`.
std::size_t ReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer, bool& failed);

// Writes all of `data`; false on a failed or short write.
bool TryWrite(File& file, std::span<const std::uint8_t> data);
// Writes all of `data`; throws IoFailure on a failed or short write.
void Write(File& file, std::span<const std::uint8_t> data);
// Writes at an absolute offset without moving the write position; false on failure.
bool TryWriteAt(File& file, std::uint64_t offset, std::span<const std::uint8_t> data);

// Moves the read/write position forward by `count` bytes; positions past the end are allowed.
// Throws IoFailure when the position cannot be taken.
void Skip(File& file, std::uint64_t count);
// The current position. Throws IoFailure.
std::uint64_t Position(File& file);
// The size in bytes. Throws IoFailure.
std::uint64_t Size(File& file);
// Sets the size; growing a file this way costs no disk space where the file system allows holes.
bool TryResize(File& file, std::uint64_t size);

// Copies `length` bytes from `source` at `offset` to the current position of `target`, using
// `buffer` where the kernel cannot copy by itself. Stops early at the end of the source, on a read
// error, or on a failed write; says how far it got.
struct CopyResult {
  std::uint64_t copied = 0;
  bool read_failed = false;
  bool write_failed = false;
};
CopyResult CopyRange(File& source, std::uint64_t offset, std::uint64_t length, File& target,
                     std::span<std::uint8_t> buffer);

// Closes the file; false when the close fails (the handle is released all the same).
bool TryClose(File& file);
// Closes the file. Throws IoFailure when the close fails (the handle is released all the same).
void Close(File& file);

}  // namespace platform
