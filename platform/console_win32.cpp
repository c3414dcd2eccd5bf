// Console lines on Windows: unbuffered writes to the standard output handle, lines ended by
// CR LF. The bytes go out as they are, in whatever code page the console uses.
#include <windows.h>

#include <string>

#include "platform/console.h"
#include "platform/host.h"

namespace platform {

const std::string_view kLineEnd = "\r\n";

namespace {

// Writes everything or returns the system's error code.
DWORD WriteAll(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return ERROR_INVALID_HANDLE;
  while (!text.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    text.remove_prefix(written);
  }
  return 0;
}

}  // namespace

int WriteToStandardOutput(std::string_view text) {
  return static_cast<int>(WriteAll(STD_OUTPUT_HANDLE, text));
}

void ReportError(std::string_view text) {
  std::string line(text);
  line.append(kLineEnd);
  WriteAll(STD_ERROR_HANDLE, line);
}

// Windows has no signal for a closed pipe: the write fails, which is what the programs want.
void IgnoreBrokenPipe() {}

// A console handle takes console modes; a file or a pipe does not.
bool StandardErrorIsTerminal() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

void ReportProgress(std::string_view text) { WriteAll(STD_ERROR_HANDLE, text); }

}  // namespace platform
