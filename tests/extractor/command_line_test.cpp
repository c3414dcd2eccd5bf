// Switch parsing into the selection flags and the task of the run, alike on every host.
#include "extractor/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path.h"
#include "tests/extractor/command_line_cases.h"

namespace korvane {
namespace {

// Runs argument lists through the parser twice over: one table checks the combined flag bits, the
// other the task picked from them, and two smaller tests check the root path and the switch test
// itself. The first argument stands for the CD path, and alone it selects all types. Once there
// are more arguments, the type switches among them build the selection, while help and
// unrecognised bits are added beside it instead of ending the parse.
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

// Precedence shows where two outcomes compete: "cd /ZIP /? word" gives help although two of its
// words are unknown, and "cd /ROL /" gives unknown parameters although one type was chosen.
TEST(ReadCommandLineTest, GivesTheTaskOfEachCommandLine) {
  ExpectTasks({
      {{}, Task::kNoSourcePath},
      {{""}, Task::kNoSourcePath},
      {{"", "/ROQ"}, Task::kNoSourcePath},
      {{"", "/?"}, Task::kNoSourcePath},  // an empty path comes before help
      {{"/?"}, Task::kShowHelp},
      {{"-?"}, Task::kShowHelp},
      {{"-x"}, Task::kNoSourcePath},
      {{"-"}, Task::kNoSourcePath},
      {{"/?", "cd"}, Task::kNoSourcePath},
      {{"-ROQ", "/ROQ"}, Task::kNoSourcePath},
      {{"cd", "/ZIP", "/?", "word"}, Task::kShowHelp},
      {{"cd", "-ROL", "-?"}, Task::kShowHelp},
      {{"cd", "word"}, Task::kUnknownParameters},
      {{"cd", "/ZIP"}, Task::kUnknownParameters},
      {{"cd", "/ROL", "/"}, Task::kUnknownParameters},
      {{"cd"}, Task::kExtract},
      {{"cd", "/ROL", "-xmi"}, Task::kExtract},
      {{"C D", "/RNR"}, Task::kExtract},
  });
}

TEST(ReadCommandLineTest, TheRootIsTheCdPathWithASeparator) {
  const std::vector<std::string_view> arguments = {"cd", "/roq"};
  const CommandLine command = ReadCommandLine(arguments);
  EXPECT_EQ(command.task, Task::kExtract);
  EXPECT_EQ(command.root, std::string("cd") + platform::kSeparator);
  EXPECT_EQ(command.flags, kSelectRoq);
}

// The second argument is the place on the command line, 1 being the CD path's. A plain slash in
// place 1 is left out here because the Windows tests expect a switch there.
TEST(IsSwitchTest, DashAndHelpAreSwitchesEverywhereAndSlashAfterTheCdPath) {
  EXPECT_TRUE(IsSwitch("-ROL", 1));
  EXPECT_TRUE(IsSwitch("/?", 1));
  EXPECT_TRUE(IsSwitch("/ROL", 2));
  EXPECT_FALSE(IsSwitch("ROL", 2));
  EXPECT_FALSE(IsSwitch("", 2));
}

}  // namespace
}  // namespace korvane
