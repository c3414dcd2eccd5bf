// Switch parsing into the selection flags.
#include "extractor/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

struct Case {
  std::vector<std::string_view> arguments;
  SelectionFlags flags;
};

TEST(ParseSwitchesTest, GivesTheFlagsOfEachCommandLine) {
  const Case cases[] = {
      {{}, 0},
      {{"/mnt/cd"}, kSelectAll},
      {{"/?"}, kSelectAll | kHelp},
      {{"-?"}, kSelectAll | kHelp},
      {{"-x"}, kSelectAll | kUnrecognised},
      {{"-"}, kSelectAll | kUnrecognised},
      {{"/x"}, kSelectAll},  // an absolute path, not a switch
      {{"/"}, kSelectAll},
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSwitches(c.arguments), c.flags) << ::testing::PrintToString(c.arguments);
  }
}

TEST(IsSwitchTest, SlashStartsASwitchOnlyAfterTheCdPath) {
  EXPECT_TRUE(IsSwitch("-ROL", 1));
  EXPECT_TRUE(IsSwitch("/?", 1));
  EXPECT_FALSE(IsSwitch("/ROL", 1));
  EXPECT_FALSE(IsSwitch("/mnt/cd", 1));
  EXPECT_TRUE(IsSwitch("/ROL", 2));
  EXPECT_FALSE(IsSwitch("ROL", 2));
  EXPECT_FALSE(IsSwitch("", 2));
}

}  // namespace
}  // namespace korvane
