// Switch parsing on Windows: "/" begins a switch in every argument, the CD path's place included.
#include <gtest/gtest.h>

#include "extractor/command_line.h"
#include "tests/extractor/command_line_cases.h"

namespace korvane {
namespace {

TEST(ParseSwitchesTest, ASlashBeginsASwitchInEveryPlace) {
  ExpectFlags({
      {{"D:"}, kSelectAll},
      {{"D:\\"}, kSelectAll},
      {{"/x"}, kSelectAll | kUnrecognised},
      {{"/"}, kSelectAll | kUnrecognised},
      {{"/ROQ"}, kSelectAll | kUnrecognised},  // a lone switch understands only help
      {{"/mnt/cd"}, kSelectAll | kUnrecognised},
      {{"D:", "/ROQ", "-rnr"}, kSelectRoq | kSelectRnr},
  });
}

TEST(ReadCommandLineTest, ASlashInTheCdPathsPlaceIsNoPath) {
  ExpectTasks({
      {{"D:"}, Task::kExtract},
      {{"D:\\", "/ROQ"}, Task::kExtract},
      {{"/mnt/cd"}, Task::kNoSourcePath},
      {{"/ROQ"}, Task::kNoSourcePath},
      {{"/x", "/ROQ"}, Task::kNoSourcePath},
  });
}

TEST(IsSwitchTest, SlashStartsASwitchEverywhere) {
  EXPECT_TRUE(IsSwitch("/ROL", 1));
  EXPECT_TRUE(IsSwitch("/mnt/cd", 1));
  EXPECT_FALSE(IsSwitch("D:/cd", 1));
}

}  // namespace
}  // namespace korvane
