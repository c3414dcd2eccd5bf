// What each host's implementation provides to the code that all hosts share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/file.h"

namespace platform {

// Writes all of `text` to standard output; 0, or the system's error code.
int WriteToStandardOutput(std::string_view text);

// Closes the file if it is open, ignoring failures, and marks it closed.
void ReleaseHandle(File& file);

// Copies as much of `length` bytes from `source` at `offset` to the current position of `target`
// as the kernel can copy by itself, and returns how many it copied (0 where it cannot).
std::uint64_t KernelCopy(File& source, std::uint64_t offset, std::uint64_t length, File& target);

// The name under which `part` stands in `directory` (which ends in a separator or is empty): as
// spelled, or, on hosts whose names are case-sensitive, the entry that matches it ignoring case
// in the directory's snapshot, taken on first use.
std::string SpellingOnDisk(const std::string& directory, std::string_view part,
                           FolderSnapshots& snapshots);

// The absolute path of the current directory, for hosts whose paths start at "/". Throws
// IoFailure when it cannot be found.
std::string CurrentDirectory();

}  // namespace platform
