// Path conventions on Windows: "\" (or "/") separates, a drive colon ends a prefix, and file names
// are case-insensitive, with device names reserved in every folder.
#include <windows.h>

#include <array>
#include <vector>

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace platform {
namespace {

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 name devices whatever extension follows them
// (and Windows drops trailing dots and spaces before it looks).
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.remove_suffix(1);
  const std::string upper = ToUpperAscii(base);
  constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  for (const std::string_view device : kDevices) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

const char kSeparator = '\\';
const bool kSlashStartsAbsolutePath = false;

// The system takes "/" for "\" in a path, so it ends a prefix too: "sub/*.ROQ" lists sub\ and
// its matches must be opened there.
bool IsDirectoryPrefixEnd(char c) { return c == '\\' || c == '/' || c == ':'; }

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos &&
         !IsDeviceName(name);
}

std::string FullPath(std::string_view path) {
  const std::string input(path);
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = ::GetFullPathNameA(input.c_str(), static_cast<DWORD>(buffer.size()),
                                            buffer.data(), nullptr);
    if (length == 0) throw IoFailure("expand", input, static_cast<int>(::GetLastError()));
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

}  // namespace platform
