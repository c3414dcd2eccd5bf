// Switch parsing into the selection flags, alike on every host.
#include "extractor/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/extractor/command_line_cases.h"

namespace korvane {
namespace {

TEST(ParseSwitchesTest, GivesTheFlagsOfEachCommandLine) {
  ExpectFlags({
      {{}, 0},
      {{"cd"}, kSelectAll},
      {{"/?"}, kSelectAll | kHelp},
      {{"-?"}, kSelectAll | kHelp},
      {{"-x"}, kSelectAll | kUnrecognised},
      {{"-"}, kSelectAll | kUnrecognised},
      {{"cd", "/ROL"}, kSelectRol},
      {{"cd", "/rol"}, kSelectRol},
      {{"cd", "-XMI"}, kSelectXmi},
      {{"cd", "/ROL", "/ROL"}, kSelectRol},
      {{"cd", "/roq", "-Rnr", "/xmi", "-rol"}, kSelectRol | kSelectRoq | kSelectRnr | kSelectXmi},
      {{"cd", "/?"}, kHelp},
      {{"cd", "/ZIP", "-?", "word"}, kHelp | kUnrecognised},
      {{"cd", "word"}, kUnrecognised},
      {{"cd", "/"}, kUnrecognised},
      {{"cd", "/ROLX"}, kUnrecognised},
      {{"/?", "cd"}, kUnrecognised},  // the first of several is never parsed as a switch
      {{"-ROQ", "/ROQ"}, kSelectRoq},
  });
}

TEST(IsSwitchTest, DashAndHelpAreSwitchesEverywhereAndSlashAfterTheCdPath) {
  EXPECT_TRUE(IsSwitch("-ROL", 1));
  EXPECT_TRUE(IsSwitch("/?", 1));
  EXPECT_TRUE(IsSwitch("/ROL", 2));
  EXPECT_FALSE(IsSwitch("ROL", 2));
  EXPECT_FALSE(IsSwitch("", 2));
}

}  // namespace
}  // namespace korvane
