// Path conventions of the hosts where "/" alone separates and there are no drives: the POSIX
// host and the in-memory host, which differ only in where the current directory comes from.
#include <algorithm>
#include <vector>

#include "platform/failure.h"
#include "platform/host.h"
#include "platform/path.h"

namespace platform {

const char kSeparator = '/';
const bool kSlashStartsAbsolutePath = true;

bool IsDirectoryPrefixEnd(char c) { return c == '/'; }

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

namespace {

// `path` when it is absolute, else the current directory and `path` after it.
std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string directory;
  if (const int error = CurrentDirectory(directory); error != 0) {
    throw IoFailure("find", "the current directory", error);
  }
  return directory + "/" + std::string(path);
}

}  // namespace

std::string FullPath(std::string_view path) {
  const std::string absolute = AbsolutePath(path);
  std::vector<std::string_view> kept;
  std::string_view rest = absolute;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string full;
  for (const std::string_view part : kept) {
    full += '/';
    full += part;
  }
  return full.empty() ? "/" : full;
}

}  // namespace platform
