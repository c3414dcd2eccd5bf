// A table of command lines and the selection flags each must give.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "extractor/command_line.h"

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

}  // namespace korvane
