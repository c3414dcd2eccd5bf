// Path conventions of the host.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The separator between directory names in the paths the programs compose.
extern const char kSeparator;

// True where an absolute path begins with "/", so that a leading "/" cannot mark a switch in the
// place of a path.
extern const bool kSlashStartsAbsolutePath;

// True when `c` ends a directory prefix (the separator, and a drive colon where there are drives).
bool IsDirectoryPrefixEnd(char c);

// Whether a name stands for a file inside one folder: not empty, not "." or "..", and free of
// separators and NUL bytes, so that it never reaches outside that folder.
bool IsPlainFileName(std::string_view name);

// The absolute form of `path`: relative paths are taken from the current directory; "." and ".."
// and repeated separators are folded without looking at the disk. Throws IoFailure when the
// current directory cannot be found.
std::string FullPath(std::string_view path);

}  // namespace platform
