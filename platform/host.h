// What each host's implementation provides to the code that all hosts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/file.h"

namespace platform {

// Writes all of `text` to standard output; 0, or the system's error code.
int WriteToStandardOutput(std::string_view text);

// Closes the file if it is open, ignoring failures, and marks it closed.
void ReleaseHandle(File& file);

// The file primitives behind file.h, one per system call or loop of them. Each says what
// happened and none throws: 0 when it did all it was asked, else the system's error code (a full
// device for a write that makes no progress without one). What a read got before its end or its
// error is in `got`; values come back only on success. The calls of file.h are made of these in
// file_common.cpp, the throwing ones among them too.
int HostRead(File& file, std::span<std::uint8_t> buffer, std::size_t& got);
int HostReadAt(File& file, std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got);
int HostWrite(File& file, std::span<const std::uint8_t> data);
int HostWriteAt(File& file, std::uint64_t offset, std::span<const std::uint8_t> data);
int HostSkip(File& file, std::uint64_t count);
int HostSeek(File& file, std::uint64_t offset);
int HostPosition(File& file, std::uint64_t& position);
int HostSize(File& file, std::uint64_t& size);
int HostResize(File& file, std::uint64_t size);
void HostReserve(File& file, std::uint64_t bytes);
// Releases the handle whatever the outcome.
int HostClose(File& file);

// Writes behind the caller (platform/write_behind.h). The host's ring, or null where it has none
// (then the others are never called with it); closing a null ring does nothing. A write handed
// over: 0, or the system's error code when it was not (nothing is then in flight). The wait for
// the one write in flight: 0 and what it wrote, or the system's error code.
struct BehindRing;
BehindRing* HostOpenRing();
void HostCloseRing(BehindRing* ring);
int HostSubmitWrite(BehindRing& ring, File& file, std::uint64_t offset,
                    std::span<const std::uint8_t> data);
int HostWaitWrite(BehindRing& ring, std::size_t& written);

// The identity of an open file, and of the regular file a path leads to: 0, the system's error
// code, or (for a path) kNoRegularFile when there is none the process can reach.
constexpr int kNoRegularFile = -1;
int HostIdentify(const File& file, FileIdentity& identity);
int HostIdentifyPath(const std::string& path, FileIdentity& identity);
// How many names (hard links) the open file has: 0, or the system's error code.
int HostLinkCount(const File& file, std::uint64_t& links);

// Copies as much of `length` bytes from `source` at `offset` to the current position of `target`
// as the kernel can copy by itself, and returns how many it copied (0 where it cannot).
std::uint64_t KernelCopy(File& source, std::uint64_t offset, std::uint64_t length, File& target);

// The name under which `part` stands in `directory` (which ends in a separator or is empty): as
// spelled, or, on hosts whose names are case-sensitive, the entry that matches it ignoring case
// in the directory's snapshot, taken on first use.
std::string SpellingOnDisk(const std::string& directory, std::string_view part,
                           FolderSnapshots& snapshots);

// The absolute path of the current directory, for hosts whose paths start at "/"; 0, or the
// system's error code when it cannot be found.
int CurrentDirectory(std::string& directory);

}  // namespace platform
