// The current directory on POSIX systems; the path rules themselves are in path_slash.cpp.
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/failure.h"
#include "platform/host.h"

namespace platform {

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw IoFailure("find", "the current directory", errno);
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace platform
