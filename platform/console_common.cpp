// Console operations that every host does the same way on top of its own Write.
#include <string>

#include "platform/console.h"

namespace platform {

void WriteLine(Console& console, std::string_view text) {
  std::string line;
  line.reserve(text.size() + kLineEnd.size());
  line.append(text);
  line.append(kLineEnd);
  Write(console, line);
}

}  // namespace platform
