// Integer conversion for the extractor.
#include "extractor/integer_text.h"

namespace korvane {
namespace {

// Returns -1 for a character that is no digit in `base`: 99 exceeds both bases, and "a" gives 10,
// which is refused in decimal but kept in hexadecimal.
int DigitValue(char c, int base) {
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

using Stage = IntegerReader::Stage;

// The largest magnitude the text may reach: a 32-bit pattern in hexadecimal, the signed range in
// decimal.
std::uint64_t Limit(const IntegerReader& reader) {
  if (reader.base == 16) return 0xFFFFFFFFu;
  return reader.negative ? 2147483648u : 2147483647u;
}

// The limit is checked after each digit, so the value never exceeds 32 bits before the next
// multiplication and the 64-bit product cannot wrap, however long the text.
void TakeDigit(IntegerReader& reader, char c) {
  const int digit = DigitValue(c, reader.base);
  reader.value = reader.value * static_cast<std::uint64_t>(reader.base) +
                 static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
  reader.has_digits = true;
  reader.stage = digit < 0 || reader.value > Limit(reader) ? Stage::kFailed : Stage::kDigits;
}

// What may follow the sign: "$", "x" or "X" open hexadecimal digits, "0" may still be the start
// of "0x", anything else must be a decimal digit.
void TakeFirst(IntegerReader& reader, char c) {
  // `has_digits` stays unset here, so a prefix with nothing after it yields no value.
  if (c == '$' || c == 'x' || c == 'X') {
    reader.base = 16;
    reader.stage = Stage::kDigits;
  } else if (c == '0') {
    reader.stage = Stage::kZero;
  } else {
    TakeDigit(reader, c);
  }
}

void TakeByte(IntegerReader& reader, char c) {
  switch (reader.stage) {
    case Stage::kSpaces:
      // Spaces are skipped only before the sign: "- 5" fails, and so does "5 ".
      if (c == ' ') return;
      if (c == '+' || c == '-') {
        reader.negative = c == '-';
        reader.stage = Stage::kStart;
        return;
      }
      TakeFirst(reader, c);
      return;
    case Stage::kStart:
      TakeFirst(reader, c);
      return;
    case Stage::kZero:
      if (c == 'x' || c == 'X') {
        reader.base = 16;
        reader.stage = Stage::kDigits;
        return;
      }
      // The zero was held back in case an "x" followed; it is now counted as a digit before `c`,
      // so "07" gives 7.
      TakeDigit(reader, '0');
      TakeDigit(reader, c);
      return;
    case Stage::kDigits:
      TakeDigit(reader, c);
      return;
    case Stage::kFailed:
      return;
  }
}

}  // namespace

void FeedInteger(IntegerReader& reader, std::string_view piece) {
  for (const char c : piece) {
    // Both states outlast the call, so later pieces cannot add to a number that has ended or
    // failed.
    if (reader.ended || reader.stage == Stage::kFailed) return;
    if (c == '\0') {
      reader.ended = true;
      return;
    }
    TakeByte(reader, c);
  }
}

std::optional<std::int32_t> IntegerValue(const IntegerReader& reader) {
  // A lone "0" or "-0" is still waiting for a possible "x" and has set no digit.
  if (reader.stage == Stage::kZero) return 0;
  if (reader.stage != Stage::kDigits || !reader.has_digits) return std::nullopt;
  if (reader.base == 16) {
    const auto bits = static_cast<std::uint32_t>(reader.value);
    // Negation wraps modulo 2^32: "-$1" becomes 0xFFFFFFFF, which is -1, as is "$FFFFFFFF".
    return static_cast<std::int32_t>(reader.negative ? 0u - bits : bits);
  }
  // Negated in 64 bits because 2147483648 fits 32 signed bits only once it is negative.
  const auto magnitude = static_cast<std::int64_t>(reader.value);
  return static_cast<std::int32_t>(reader.negative ? -magnitude : magnitude);
}

}  // namespace korvane
