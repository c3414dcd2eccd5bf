// Escaping of the control bytes in a failure's text.
#include "extractor/message_text.h"

namespace korvane {

std::string EscapeForMessage(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char byte : text) {
    // Where plain char is signed, a byte from 0x80 up would be negative, pass the test below 0x20
    // and index kHex out of range.
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\r' || c == '\n' || c == '\t') {
      shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      shown += "\\x";
      // High four bits first, always two digits: 0x1B gives 1, then 11, which is "B".
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace korvane
