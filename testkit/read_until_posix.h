// Reading a child's output from a pipe until a given text has come: the stop tests wait for a
// program to reach a point before they signal it. POSIX hosts only.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

namespace testkit {

// Reads from `fd` until `text` has come or the pipe ends; returns all that was read, after what
// `read` already held.
inline std::string ReadUntil(int fd, std::string_view text, std::string read = {}) {
  char chunk[4096];
  while (read.find(text) == std::string::npos) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    read.append(chunk, static_cast<std::size_t>(got));
  }
  return read;
}

}  // namespace testkit
