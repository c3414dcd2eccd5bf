// The escaping of control bytes in the extractor's failure messages.
#include "extractor/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

using namespace std::string_literals;

TEST(EscapeForMessageTest, ShowsControlBytesEscaped) {
  EXPECT_EQ(EscapeForMessage("5\r"), "5\\r");
  EXPECT_EQ(EscapeForMessage("a\tb\nc\x01\x7F"), "a\\tb\\nc\\x01\\x7F");
  EXPECT_EQ(EscapeForMessage("D:\\GROOVIE\\GJD.GJD"), "D:\\GROOVIE\\GJD.GJD");  // paths stay
  EXPECT_EQ(EscapeForMessage("\0"s), "\\x00");
  EXPECT_EQ(EscapeForMessage("\xE9t\xE9"), "\xE9t\xE9");  // 8-bit letters stay
}

}  // namespace
}  // namespace korvane
