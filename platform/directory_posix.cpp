// Directory enumeration on POSIX systems.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/host.h"

namespace platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenDirectory(const std::string& directory) {
  return DirHandle(::opendir(directory.empty() ? "." : directory.c_str()));
}

bool IsDirectory(const std::string& directory, const dirent& entry) {
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  const std::string path = directory + entry.d_name;
  return ::stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The first entry of `directory` in byte order whose name equals `part` ignoring ASCII case.
std::string FindFolded(const std::string& directory, std::string_view part) {
  std::string best;
  const DirHandle dir = OpenDirectory(directory);
  if (!dir) return std::string(part);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (EqualsIgnoringCase(part, name) && (best.empty() || name < best)) best = name;
  }
  return best.empty() ? std::string(part) : best;
}

}  // namespace

std::vector<std::string> FindMatches(const std::string& directory, std::string_view pattern) {
  std::vector<std::string> names;
  const DirHandle dir = OpenDirectory(directory);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (MatchesWildcard(pattern, entry->d_name) && !IsDirectory(directory, *entry)) {
      names.emplace_back(entry->d_name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string SpellingOnDisk(const std::string& directory, std::string_view part) {
  return Exists(directory + std::string(part)) ? std::string(part) : FindFolded(directory, part);
}

}  // namespace platform
