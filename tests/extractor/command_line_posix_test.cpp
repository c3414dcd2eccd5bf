// Switch parsing where absolute paths begin with "/": only "/?" is a switch in the CD path's place.
#include <gtest/gtest.h>

#include "extractor/command_line.h"
#include "tests/extractor/command_line_cases.h"

namespace korvane {
namespace {

TEST(ParseSwitchesTest, ASlashBeginsAnAbsoluteCdPath) {
  ExpectFlags({
      {{"/mnt/cd"}, kSelectAll},
      {{"/x"}, kSelectAll},  // an absolute path, not a switch
      {{"/"}, kSelectAll},
  });
}

TEST(ReadCommandLineTest, AnAbsoluteCdPathIsExtractedFrom) {
  ExpectTasks({
      {{"/mnt/cd"}, Task::kExtract},
      {{"/x", "/ROQ"}, Task::kExtract},
      {{"/"}, Task::kExtract},
      {{"/mnt/cd", "/?"}, Task::kShowHelp},
  });
}

TEST(IsSwitchTest, SlashStartsASwitchOnlyAfterTheCdPath) {
  EXPECT_FALSE(IsSwitch("/ROL", 1));
  EXPECT_FALSE(IsSwitch("/mnt/cd", 1));
}

}  // namespace
}  // namespace korvane
