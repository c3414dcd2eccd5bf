// The BaseName rule on POSIX paths: the absolute form folded without the disk, then the last "."
// with no "/" after it.
#include <gtest/gtest.h>

#include "expander/output_names.h"

namespace morlap {
namespace {

TEST(MakeBaseName, CutsTheExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/media/INTRO.ROQ", "/media/INTRO"},     {"/media/INTRO", "/media/INTRO"},
      {"/GAME.CD/INTRO", "/GAME.CD/INTRO"},     {"/media/intro.tar.roq", "/media/intro.tar"},
      {"/a//b/./c/../INTRO.ROQ", "/a/b/INTRO"}, {"/media/.ROQ", "/media/"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeBaseName(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace morlap
