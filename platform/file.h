// Files with the open modes the programs need. Every call says what happened; none prints. The
// calls named Try*, and those that return a status or a bool, never throw; the others throw
// IoFailure with the system's reason, for callers to whom a failure is unexpected. Offsets and
// sizes are 64-bit on every build.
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

// What a path leads to, links followed. kDevice is a block device (a disc drive, /dev/sr0),
// which only Linux hands out; kOther a FIFO, socket or character device.
enum class PathKind { kMissing, kFolder, kFile, kDevice, kOther };
PathKind KindOfPath(const std::string& path);

// Opens an existing regular file, or a block device where the host has them, for reading, others
// free to read and write it; never blocks. Size() of a block device is the medium's size. A loop
// device that shows the whole of one file unchanged is read through that file where it may be
// opened (the same bytes, but the file's pages stay cached from run to run, the device's not).
OpenStatus OpenFileOrDevice(const std::string& path, File& file);

// Which file an open file is: the same for every name of one file (hard links included) and
// different for any two files that exist at the same time (st_dev and st_ino on POSIX, the
// volume serial number and the file index on Windows).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open file. An input whose identity the system cannot tell could not be kept
// from being written over, so that is a failure: IoFailure ("cannot open <path>: <reason>").
FileIdentity Identify(const File& file);
// The identity of the file a path leads to (through links), without opening it for reading, so
// that a file the run may not read yet can be told apart all the same; false when no regular file
// is there (nothing, a folder, a path this process may not search), IoFailure as above when the
// system cannot tell.
bool IdentifyPath(const std::string& path, FileIdentity& identity);

// Whether the open file has names besides the one it was opened by (hard links), or the system
// cannot tell.
bool HasOtherNames(const File& file);

// How output files come to be. The one primitive each host provides for a new output is
// CreateNew; only when the name is taken does the caller decide, with ReplaceExisting, whether the
// file standing there may be emptied and written. A freshly created file can be no input of the
// run, so the common case costs one system call.
enum class CreateStatus {
  kCreated,    // a new, empty regular file, open for reading and writing
  kNameTaken,  // something stands at the name: a file, a folder, a link (dangling or not), ...
  kFailed,     // no such folder, access denied, no space, a device name, ...
};

// Creates `path` as a new empty regular file. Never opens, follows or changes whatever already
// stands at the name: that is kNameTaken, and `file` is left alone unless kCreated.
CreateStatus CreateNew(const std::string& path, File& file);

// Opens the regular file standing at `path` for reading and writing, unchanged, and tells its
// identity. A link at the name itself is never followed: false for a symbolic link (a reparse
// point on Windows), for anything that is not a regular file, and for a file that cannot be
// opened for writing (on Windows also for hidden and system files, which are never replaced).
bool OpenExistingForWriting(const std::string& path, File& file, FileIdentity& identity);

// The second step after kNameTaken: opens the existing file as above and empties it, unless it is
// one of `inputs`. False (and `file` closed) when it may not or cannot be replaced.
bool ReplaceExisting(const std::string& path, std::span<const FileIdentity> inputs, File& file);

// The same without emptying it: the caller writes over it from the start and cuts it to its new
// length when done. Writing over pages that are there already spares the file system freeing
// and allocating them all again, which for a large file costs more than the writes.
bool OpenToOverwrite(const std::string& path, std::span<const FileIdentity> inputs, File& file);

// Creates the file for reading and writing, replacing an existing regular file of that name that
// is none of `inputs`; never follows a link at the name. False when it cannot be created.
bool CreateOrReplace(const std::string& path, File& file,
                     std::span<const FileIdentity> inputs = {});

// Removes the name; false when it cannot. A removed open file stays readable through its handle.
bool RemoveFile(const std::string& path);

// How a finished output takes its final name.
enum class RenameStatus {
  kRenamed,
  kNameTaken,  // something stands at the new name and it was not to be replaced
  kFailed,     // `error` says why
};
// Gives the closed file at `from` the name `to` in the same folder, at once: no one ever sees a
// part of it under `to`. With `replace` an entry standing at `to` is replaced (the name itself:
// what a link there leads to is never touched); without, anything at `to`, a dangling link too,
// is kNameTaken.
RenameStatus RenameFile(const std::string& from, const std::string& to, bool replace, int& error);

// Reads until `buffer` is full or the end of the file; returns the number of bytes read.
// Throws IoFailure on a read error.
std::size_t Read(File& file, std::span<std::uint8_t> buffer);

// Reads at an absolute offset without moving the read position; returns the number of bytes read,
// fewer only at the end of the file. Returns what was read before an error and sets `failed`.
std::size_t ReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer, bool& failed);

// As ReadAt, but a read error throws IoFailure.
std::size_t ReadAtOrThrow(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer);

// Writes all of `data`; false on a failed or short write.
bool TryWrite(File& file, std::span<const std::uint8_t> data);
// Writes all of `data`; throws IoFailure on a failed or short write.
void Write(File& file, std::span<const std::uint8_t> data);
// Writes at an absolute offset without moving the write position; false on failure.
bool TryWriteAt(File& file, std::uint64_t offset, std::span<const std::uint8_t> data);

// Moves the read/write position forward by `count` bytes; positions past the end are allowed.
// Throws IoFailure when the position cannot be taken.
void Skip(File& file, std::uint64_t count);
// Moves the read/write position to `offset` from the start. Throws IoFailure.
void Seek(File& file, std::uint64_t offset);
// The current position. Throws IoFailure.
std::uint64_t Position(File& file);
// The size in bytes. Throws IoFailure.
std::uint64_t Size(File& file);
// The size in bytes; false when it cannot be told.
bool TrySize(File& file, std::uint64_t& size);
// Sets the size; growing a file this way costs no disk space where the file system allows holes.
bool TryResize(File& file, std::uint64_t size);
// Asks the file system to set aside room for the first `bytes` of a file about to be written,
// without changing its size, so that the writes find their room at once rather than page by
// page. Only a hint: nothing happens where the system cannot, and a refusal (a full disk among
// them) is no failure, since the writes then meet what they would have met without it.
void Reserve(File& file, std::uint64_t bytes);

// Copies `length` bytes from `source` at `offset` to the current position of `target`, using
// `buffer` where the kernel cannot copy by itself. Stops early at the end of the source, on a read
// error, or on a failed write; says how far it got.
struct CopyResult {
  std::uint64_t copied = 0;
  bool read_failed = false;
  bool write_failed = false;
};
// kKernelFirst lets the kernel copy by itself where it can; kBuffered always reads and writes
// through `buffer`.
enum class CopyMethod { kKernelFirst, kBuffered };
CopyResult CopyRange(File& source, std::uint64_t offset, std::uint64_t length, File& target,
                     std::span<std::uint8_t> buffer, CopyMethod method = CopyMethod::kKernelFirst);

// Closes the file; false when the close fails (the handle is released all the same).
bool TryClose(File& file);
// Closes the file. Throws IoFailure when the close fails (the handle is released all the same).
void Close(File& file);

}  // namespace platform
