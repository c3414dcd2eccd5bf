// Console lines on POSIX systems: unbuffered writes to file descriptor 1, lines ended by "\n".
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/console.h"
#include "platform/host.h"

namespace platform {

const std::string_view kLineEnd = "\n";

namespace {

// Writes everything or reports why not; a zero-length write counts as a full device.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

int WriteToStandardOutput(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

void ReportError(std::string_view text) {
  std::string line(text);
  line.append(kLineEnd);
  WriteAll(STDERR_FILENO, line);
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void ReportProgress(std::string_view text) { WriteAll(STDERR_FILENO, text); }

}  // namespace platform
