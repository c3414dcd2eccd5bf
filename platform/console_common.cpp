// Console operations that every host does the same way on top of its own output primitive.
#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/host.h"

namespace platform {

void Write(Console& console, std::string_view text) {
  if (console.capture != nullptr) {
    const std::size_t room =
        console.capture_limit - std::min(console.capture_limit, console.capture->size());
    console.capture->append(text.substr(0, room));
    if (text.size() > room) throw ConsoleFailure(ENOSPC);
    return;
  }
  if (const int error = WriteToStandardOutput(text); error != 0) throw ConsoleFailure(error);
}

void WriteLine(Console& console, std::string_view text) {
  std::string line;
  line.reserve(text.size() + kLineEnd.size());
  line.append(text);
  line.append(kLineEnd);
  Write(console, line);
}

}  // namespace platform
