// Path conventions on POSIX systems: "/" separates, there are no drives.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/failure.h"
#include "platform/path.h"

namespace platform {
namespace {

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw IoFailure("find", "the current directory", errno);
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

const char kSeparator = '/';
const bool kSlashStartsAbsolutePath = true;

bool IsDirectoryPrefixEnd(char c) { return c == '/'; }

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string FullPath(std::string_view path) {
  const std::string absolute = !path.empty() && path.front() == '/'
                                   ? std::string(path)
                                   : CurrentDirectory() + "/" + std::string(path);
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
