// The directory prefix on Windows: the argument up to its last ":" or "\".
#include <gtest/gtest.h>

#include "expander/movie_matches.h"

namespace morlap {
namespace {

TEST(DirectoryPrefix, EndsAtTheLastColonOrBackslash) {
  const struct {
    const char* pattern;
    const char* prefix;
  } cases[] = {
      {"C:*.ROQ", "C:"},
      {"a\\b.ROQ", "a\\"},
      {"D:\\MEDIA\\*.ROQ", "D:\\MEDIA\\"},
      {"D:\\", "D:\\"},
      {"C:x\\y:*.ROQ", "C:x\\y:"},
      {"media/*.ROQ", ""},  // a slash does not end the prefix
      {"C:\\media/*.ROQ", "C:\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryPrefix(c.pattern), c.prefix) << c.pattern;
}

}  // namespace
}  // namespace morlap
