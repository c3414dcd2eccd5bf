// Conversion of the archive numbers written in the index file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

// The value of an integer text: leading spaces (only 0x20), at most one "+" or "-", then decimal
// digits or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and hexadecimal digits. The text ends
// at its end or at its first NUL byte; anything else fails, and so does a text without digits.
// Decimal values must fit a signed 32-bit integer; hexadecimal ones are 32-bit patterns of at most
// eight significant digits, taken as signed and negated after "-".
//
// The text arrives in pieces: feeding it cut anywhere gives the value of the whole text. The state
// is a few words however long the text is, as neither the spaces nor the digits need to be kept.
struct IntegerReader {
  enum class Stage : std::uint8_t {
    kSpaces,  // only spaces so far: a sign, a prefix or a digit may come
    kStart,   // after the sign: a prefix or a digit must come
    kZero,    // a lone "0": the start of "0x" or a decimal digit
    kDigits,  // digits in `base`, after any prefix
    kFailed,  // no value, whatever follows
  };
  Stage stage = Stage::kSpaces;
  bool ended = false;  // a NUL came: the rest is not looked at
  bool negative = false;
  bool has_digits = false;
  int base = 10;
  std::uint64_t value = 0;  // never above 0xFFFFFFFF: a larger value fails at once
};

// Takes the next piece of the text.
void FeedInteger(IntegerReader& reader, std::string_view piece);

// The value of the text fed so far, taken as ended there.
std::optional<std::int32_t> IntegerValue(const IntegerReader& reader);

}  // namespace korvane
