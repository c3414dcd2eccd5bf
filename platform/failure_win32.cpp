// The text of an error code on Windows: the system's message for a GetLastError() value, without
// the line end and full stop that the system puts after it, as the programs' lines go on after it.
#include <windows.h>

#include <string>

#include "platform/failure.h"

namespace platform {

std::string ErrorText(int os_error) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(os_error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      length > 0 ? std::string(text, length) : "error " + std::to_string(os_error);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace platform
