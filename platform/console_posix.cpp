// Console lines on POSIX systems: unbuffered writes to file descriptor 1, lines ended by "\n".
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/failure.h"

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

void Write(Console& console, std::string_view text) {
  if (console.capture != nullptr) {
    console.capture->append(text);
    return;
  }
  if (const int error = WriteAll(STDOUT_FILENO, text); error != 0) throw ConsoleFailure(error);
}

void ReportError(std::string_view text) {
  std::string line(text);
  line.append(kLineEnd);
  WriteAll(STDERR_FILENO, line);
}

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
