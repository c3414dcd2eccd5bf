// Conversion of the archive numbers written in the index file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The value of an integer text: leading spaces (only 0x20), at most one "+" or "-", then decimal
// digits or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and hexadecimal digits. The text ends
// at its end or at its first NUL byte; anything else fails, and so does a text without digits.
// Decimal values must fit a signed 32-bit integer; hexadecimal ones are 32-bit patterns of at most
// eight significant digits, taken as signed and negated after "-".
std::optional<std::int32_t> ParseInteger(std::string_view text);

// The text shown in a message: control bytes escaped ("\r", "\x01"); other bytes, backslashes
// in Windows paths and 8-bit letters included, stay as they are.
std::string EscapeForMessage(std::string_view text);

}  // namespace korvane
