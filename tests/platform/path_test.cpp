// Full-path expansion and the names that stay inside one folder.
#include "platform/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

TEST(FullPathTest, FoldsDotsAndSeparatorsWithoutTheDisk) {
  const std::string cwd = std::filesystem::current_path().string();
  const struct {
    std::string path;
    std::string full;
  } cases[] = {
      {"/a/b/INTRO.ROQ", "/a/b/INTRO.ROQ"},
      {"/a//b/./c/../INTRO.ROQ", "/a/b/INTRO.ROQ"},
      {"/../..", "/"},
      {"/", "/"},
      {"INTRO.ROQ", cwd + "/INTRO.ROQ"},
      {"./x/../INTRO.ROQ", cwd + "/INTRO.ROQ"},
      {"nowhere/at/all", cwd + "/nowhere/at/all"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPath(c.path), c.full) << c.path;
}

TEST(IsPlainFileNameTest, RefusesNamesThatLeaveTheFolder) {
  EXPECT_TRUE(IsPlainFileName("INTRO.ROQ"));
  EXPECT_TRUE(IsPlainFileName("..."));
  EXPECT_TRUE(IsPlainFileName("a\\b"));
  for (const std::string& name : {""s, "."s, ".."s, "a/b"s, "/abs"s, "a\0b"s}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

}  // namespace
}  // namespace platform
