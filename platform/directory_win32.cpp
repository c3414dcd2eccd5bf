// Directory enumeration on Windows, through the system's own wildcard matching.
#include <windows.h>

#include <algorithm>

#include "platform/directory.h"
#include "platform/host.h"

namespace platform {

std::vector<std::string> FindMatches(const std::string& directory, std::string_view pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry{};
  const std::string search = directory + std::string(pattern);
  const HANDLE find = ::FindFirstFileA(search.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // Everything but folders matches: hidden, system and read-only files included.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      names.emplace_back(entry.cFileName);
  } while (::FindNextFileA(find, &entry));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Windows file systems ignore case themselves.
std::string SpellingOnDisk(const std::string&, std::string_view part, FolderSnapshots&) {
  return std::string(part);
}

}  // namespace platform
