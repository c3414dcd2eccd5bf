// Tables of command lines with the selection flags and the task each must give.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "extractor/command_line.h"
#include "platform/path.h"

namespace korvane {

struct FlagsCase {
  std::vector<std::string_view> arguments;
  SelectionFlags flags;
};

inline void ExpectFlags(const std::vector<FlagsCase>& cases) {
  for (const FlagsCase& c : cases) {
    EXPECT_EQ(ParseSwitches(c.arguments), c.flags) << ::testing::PrintToString(c.arguments);
  }
}

struct TaskCase {
  std::vector<std::string_view> arguments;
  Task task;
};

// Each command line asks for its task; one that asks to extract names its first argument, with
// the separator after it, as the root, and carries the flags of its switches.
inline void ExpectTasks(const std::vector<TaskCase>& cases) {
  for (const TaskCase& c : cases) {
    const CommandLine command = ReadCommandLine(c.arguments);
    EXPECT_EQ(command.task, c.task) << ::testing::PrintToString(c.arguments);
    if (c.task != Task::kExtract) continue;
    EXPECT_EQ(command.root, std::string(c.arguments[0]) + platform::kSeparator);
    EXPECT_EQ(command.flags, ParseSwitches(c.arguments));
  }
}

}  // namespace korvane
