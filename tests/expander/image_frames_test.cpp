// The BaseName rule and the frame file names.
#include "expander/image_frames.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace morlap {
namespace {

// Compares names with expected strings and writes no files. A movie's path is made absolute and
// normal and loses its last extension; the frame number, padded to at least four digits, then goes
// behind it.
TEST(MakeBaseName, CutsTheExtensionOfTheLastComponentOnly) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // A dot in a folder's name does not count, and of two extensions only the last goes. A name that
  // is all extension leaves nothing after the slash, where std::filesystem would take ".ROQ" for
  // the stem.
  const Case cases[] = {
      {"/media/INTRO.ROQ", "/media/INTRO"},     {"/media/INTRO", "/media/INTRO"},
      {"/GAME.CD/INTRO", "/GAME.CD/INTRO"},     {"/media/intro.tar.roq", "/media/intro.tar"},
      {"/a//b/./c/../INTRO.ROQ", "/a/b/INTRO"}, {"/media/.ROQ", "/media/"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeBaseName(c.path), c.expected) << c.path;
}

TEST(MakeBaseName, RelativePathsStartInTheCurrentDirectory) {
  // The expected paths are built from the folder the test happens to run in.
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(MakeBaseName("INTRO.ROQ"), (here / "INTRO").string());
  EXPECT_EQ(MakeBaseName("./sub/../INTRO"), (here / "INTRO").string());
  EXPECT_EQ(MakeBaseName("../MEDIA/M.RNR"), (here.parent_path() / "MEDIA" / "M").string());
}

TEST(ZeroPad, PadsToTheWidthAndNeverCuts) {
  EXPECT_EQ(ZeroPad(0, 4), "0000");
  EXPECT_EQ(ZeroPad(3, 4), "0003");
  EXPECT_EQ(ZeroPad(9999, 4), "9999");
  EXPECT_EQ(ZeroPad(10000, 4), "10000");
  EXPECT_EQ(ZeroPad(123, 0), "123");
  // The largest 32-bit number has ten digits, so a width of 12 adds two zeros.
  EXPECT_EQ(ZeroPad(4294967295u, 12), "004294967295");
}

TEST(FrameFileName, NumbersFollowAHash) {
  EXPECT_EQ(FrameFileName("/media/INTRO", 0), "/media/INTRO#0000.jpg");
  EXPECT_EQ(FrameFileName("/media/INTRO", 10000), "/media/INTRO#10000.jpg");
}

}  // namespace
}  // namespace morlap
