// Console operations that every host does the same way on top of its own output primitive.
#include <string>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/host.h"

namespace platform {

void Write(Console& console, std::string_view text) {
  if (console.capture != nullptr) {
    console.capture->append(text);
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
