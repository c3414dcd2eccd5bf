// The number conversion of the archive index, case by case.
#include "extractor/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "extractor/message_text.h"

namespace korvane {
namespace {

using namespace std::string_literals;

// The value of a whole text, fed to the reader at once.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  IntegerReader reader;
  FeedInteger(reader, text);
  return IntegerValue(reader);
}

struct Case {
  std::string text;
  std::optional<std::int32_t> value;
};

TEST(ParseIntegerTest, ConvertsOrRejectsEachForm) {
  const Case cases[] = {
      {"5", 5},
      {"255", 255},
      {"   17", 17},  // leading spaces are skipped
      {"+8", 8},
      {"-8", -8},
      {"012", 12},  // a leading zero keeps it decimal
      {"0", 0},
      {"$1F", 31},
      {"x1f", 31},
      {"X10", 16},
      {"0x10", 16},
      {"0XfF", 255},
      {"-$10", -16},
      {"+0x10", 16},
      {"$FFFFFFFF", -1},  // a 32-bit pattern taken as signed
      {"-$FFFFFFFF", 1},
      {"$80000000", INT32_MIN},
      {"$000000001", 1},  // leading zeros are not significant
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"5\0garbage"s, 5},  // the text ends at its first NUL
      {"$100000000", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\0"s, std::nullopt},
      {"\t5", std::nullopt},  // only spaces are skipped
      {"5\r", std::nullopt},
      {"5 ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"+-5", std::nullopt},
      {"- 5", std::nullopt},
      {"1a", std::nullopt},
      {"$G", std::nullopt},
      {"5 6", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.value) << EscapeForMessage(c.text);
  }
}

}  // namespace
}  // namespace korvane
