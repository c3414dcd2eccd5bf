// The BaseName rule and the names of the frame and sound files, alike on every host.
#include "expander/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/run_program.h"

namespace morlap {
namespace {

using testkit::HostPath;

// The result is absolute, with "." and ".." resolved by text: nothing here creates "sub" or
// "MEDIA".
TEST(MakeBaseName, RelativePathsStartInTheCurrentDirectory) {
  const std::filesystem::path here = std::filesystem::current_path();
  EXPECT_EQ(MakeBaseName("INTRO.ROQ"), (here / "INTRO").string());
  EXPECT_EQ(MakeBaseName(HostPath("./sub/../INTRO")), (here / "INTRO").string());
  EXPECT_EQ(MakeBaseName(HostPath("../MEDIA/M.RNR")),
            (here.parent_path() / "MEDIA" / "M").string());
  // The dot belongs to a folder, so nothing is cut.
  EXPECT_EQ(MakeBaseName(HostPath("GAME.CD/INTRO")), (here / "GAME.CD" / "INTRO").string());
}

// The width is a minimum: 10000 keeps its five digits at width 4, and the ten digits of the
// largest 32-bit value gain two zeros at width 12.
TEST(ZeroPad, PadsToTheWidthAndNeverCuts) {
  EXPECT_EQ(ZeroPad(0, 4), "0000");
  EXPECT_EQ(ZeroPad(3, 4), "0003");
  EXPECT_EQ(ZeroPad(9999, 4), "9999");
  EXPECT_EQ(ZeroPad(10000, 4), "10000");
  EXPECT_EQ(ZeroPad(123, 0), "123");
  EXPECT_EQ(ZeroPad(4294967295u, 12), "004294967295");
}

// Four digits are the minimum, so from frame 10000 on names grow longer and no longer sort as text
// in frame order.
TEST(FrameFileName, NumbersFollowAHash) {
  EXPECT_EQ(FrameFileName("/media/INTRO", 0), "/media/INTRO#0000.jpg");
  EXPECT_EQ(FrameFileName("/media/INTRO", 10000), "/media/INTRO#10000.jpg");
}

// The extension is appended, not swapped in, so the dot in "GAME.CD" survives.
TEST(SoundFileName, TheBaseNameWithItsExtension) {
  EXPECT_EQ(SoundFileName("/media/INTRO"), "/media/INTRO.wav");
  EXPECT_EQ(SoundFileName("/media/GAME.CD/INTRO"), "/media/GAME.CD/INTRO.wav");
}

}  // namespace
}  // namespace morlap
