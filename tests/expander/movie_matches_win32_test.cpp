// The directory prefix on Windows: the argument up to its last ":", "\" or "/".
#include <gtest/gtest.h>

#include "expander/movie_matches.h"

namespace morlap {
namespace {

TEST(DirectoryPrefix, EndsAtTheLastColonBackslashOrSlash) {
  const struct {
    const char* pattern;
    const char* prefix;
  } cases[] = {
      {"C:*.ROQ", "C:"},
      {"a\\b.ROQ", "a\\"},
      {"D:\\MEDIA\\*.ROQ", "D:\\MEDIA\\"},
      {"D:\\", "D:\\"},
      {"C:x\\y:*.ROQ", "C:x\\y:"},
      {"media/*.ROQ", "media/"},  // the system takes a slash for a backslash
      {"C:\\media/*.ROQ", "C:\\media/"},
      {"a/b\\c/*.ROQ", "a/b\\c/"},
      {"C:/*.ROQ", "C:/"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryPrefix(c.pattern), c.prefix) << c.pattern;
}

}  // namespace
}  // namespace morlap
