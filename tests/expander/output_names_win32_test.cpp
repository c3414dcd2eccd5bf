// The BaseName rule on Windows: the system's full-path expansion, relative to the current folder
// and drive, then the last "." with no "\" after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "expander/output_names.h"

namespace morlap {
namespace {

TEST(MakeBaseName, CutsTheExtensionOfTheLastComponentOnly) {
  const std::string here = std::filesystem::current_path().string();
  const std::string drive = here.substr(0, 2);
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"D:\\MEDIA\\INTRO.ROQ", "D:\\MEDIA\\INTRO"},
      {"D:\\MEDIA\\INTRO", "D:\\MEDIA\\INTRO"},
      {"C:\\GAME.CD\\INTRO", "C:\\GAME.CD\\INTRO"},
      {"C:\\media\\intro.tar.roq", "C:\\media\\intro.tar"},
      {"C:\\media\\.ROQ", "C:\\media\\"},
      {"C:/GAME.CD/INTRO", "C:\\GAME.CD\\INTRO"},
      {"C:\\MEDIA\\SUB\\..\\.\\INTRO.ROQ", "C:\\MEDIA\\INTRO"},
      {"INTRO.ROQ", here + "\\INTRO"},
      {"\\MEDIA\\INTRO.ROQ", drive + "\\MEDIA\\INTRO"},
      {"Q:INTRO.ROQ", "Q:\\INTRO"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeBaseName(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace morlap
