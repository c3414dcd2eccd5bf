// Path conventions of POSIX hosts: "/" alone separates, and ":" and "\" are ordinary characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/path.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

TEST(HostConventionsTest, SlashSeparatesAndLinesEndInLineFeed) {
  EXPECT_EQ(kSeparator, '/');
  EXPECT_EQ(kLineEnd, "\n");
  EXPECT_TRUE(kSlashStartsAbsolutePath);
  // Only "/" may end a folder prefix here. A colon or backslash is part of a name, so a prefix
  // must not be cut there.
  EXPECT_TRUE(IsDirectoryPrefixEnd('/'));
  EXPECT_FALSE(IsDirectoryPrefixEnd(':'));
  EXPECT_FALSE(IsDirectoryPrefixEnd('\\'));
}

TEST(FullPathTest, FoldsDotsAndSeparatorsWithoutTheDisk) {
  const std::string cwd = host_fixture::CurrentPath();
  // Empty and "." parts drop out, ".." takes the part before it away, and at the root it has
  // nothing to take. The last path has no leading "/", so it is relative: the current folder goes
  // in front and the rest stays one name.
  const struct {
    std::string path;
    std::string full;
  } cases[] = {
      {"/a/b/INTRO.ROQ", "/a/b/INTRO.ROQ"},
      {"/a//b/./c/../INTRO.ROQ", "/a/b/INTRO.ROQ"},
      {"/../..", "/"},
      {"/", "/"},
      {"C:\\GAME.CD\\INTRO", cwd + "/C:\\GAME.CD\\INTRO"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPath(c.path), c.full) << c.path;
}

TEST(IsPlainFileNameTest, BackslashColonAndDeviceNamesAreOrdinary) {
  for (const char* name : {"a\\b", "C:X.ROQ", "CON", "NUL.TXT", "com1"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
}

}  // namespace
}  // namespace platform
