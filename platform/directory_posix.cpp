// Directory enumeration on POSIX systems.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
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

// Links are followed: a link to a folder is a folder, a dangling link is not.
bool IsDirectoryPath(const std::string& path) {
  struct stat info {};
  return ::stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsDirectory(const std::string& directory, const dirent& entry) {
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  return IsDirectoryPath(directory + entry.d_name);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Every entry of `directory` by its upper-cased name; of names that fold alike, the first in
// byte order.
std::map<std::string, std::string> FoldedEntries(const std::string& directory) {
  std::map<std::string, std::string> entries;
  const DirHandle dir = OpenDirectory(directory);
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    const auto [slot, added] = entries.try_emplace(ToUpperAscii(name), name);
    if (!added && name < slot->second) slot->second = name;
  }
  return entries;
}

}  // namespace

std::vector<std::string> FindMatches(const std::string& directory, std::string_view pattern) {
  // A name without wildcards is looked up as spelled first, which needs no right to list the
  // folder (one that may be entered but not read); only when no such file is there is the
  // folder listed for the names that match it ignoring case.
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    const std::string path = directory + std::string(pattern);
    if (Exists(path) && !IsDirectoryPath(path)) return {std::string(pattern)};
  }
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

std::string SpellingOnDisk(const std::string& directory, std::string_view part,
                           FolderSnapshots& snapshots) {
  if (Exists(directory + std::string(part))) return std::string(part);
  const auto [folder, first_use] = snapshots.folders.try_emplace(directory);
  if (first_use) folder->second = FoldedEntries(directory);
  const auto found = folder->second.find(ToUpperAscii(part));
  return found == folder->second.end() ? std::string(part) : found->second;
}

}  // namespace platform
