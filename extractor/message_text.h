// The text of a failure as the extractor shows it: a message may carry bytes of the CD (names from
// the catalogues, the number text of an index line), and a console line must stay one line.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The text shown in a message: control bytes escaped ("\r", "\x01"); other bytes, backslashes
// in Windows paths and 8-bit letters included, stay as they are.
std::string EscapeForMessage(std::string_view text);

}  // namespace korvane
