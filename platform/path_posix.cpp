// The current directory on POSIX systems; the path rules themselves are in path_slash.cpp.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host.h"

namespace platform {

int CurrentDirectory(std::string& directory) {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
  directory = buffer.data();
  return 0;
}

}  // namespace platform
