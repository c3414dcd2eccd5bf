// Path conventions of Windows: "\" separates, a drive colon ends a prefix, device names are
// reserved in every folder, and full paths follow the system's own expansion.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/path.h"

namespace platform {
namespace {

using namespace std::string_literals;

TEST(HostConventionsTest, BackslashSeparatesAndLinesEndInCrLf) {
  EXPECT_EQ(kSeparator, '\\');
  EXPECT_EQ(kLineEnd, "\r\n");
  EXPECT_FALSE(kSlashStartsAbsolutePath);
  EXPECT_TRUE(IsDirectoryPrefixEnd('\\'));
  EXPECT_TRUE(IsDirectoryPrefixEnd(':'));
  EXPECT_TRUE(IsDirectoryPrefixEnd('/'));  // the system takes it for a backslash
  EXPECT_FALSE(IsDirectoryPrefixEnd('.'));
}

TEST(IsPlainFileNameTest, RefusesSeparatorsColonsAndDeviceNames) {
  for (const std::string& name :
       {"a\\b"s, "\\abs"s, "C:X.ROQ"s, "INTRO.ROQ:stream"s, "CON"s, "con"s, "Con.txt"s, "PRN"s,
        "AUX"s, "NUL"s, "NUL.TXT"s, "nul.tar.gz"s, "COM1"s, "com1"s, "COM9.ROQ"s, "LPT1"s,
        "lpt9.x"s, "CON."s, "NUL .TXT"s}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
  for (const std::string& name :
       {"CONSOLE.TXT"s, "XCON"s, "A.CON"s, "NULL"s, "COM10"s, "COM"s, "LPT"s, "AUX1"s}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
}

TEST(FullPathTest, FollowsTheSystemsExpansion) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string drive = cwd.substr(0, 2);
  const struct {
    std::string path;
    std::string full;
  } cases[] = {
      {"C:\\GAME.CD\\INTRO", "C:\\GAME.CD\\INTRO"},
      {"C:\\MEDIA\\.\\SUB\\..\\INTRO.ROQ", "C:\\MEDIA\\INTRO.ROQ"},
      {"C:/MEDIA/INTRO.ROQ", "C:\\MEDIA\\INTRO.ROQ"},
      {"\\MEDIA\\INTRO.ROQ", drive + "\\MEDIA\\INTRO.ROQ"},  // the current drive's root
      {"Q:INTRO.ROQ", "Q:\\INTRO.ROQ"},  // no current folder on Q: yet: its root
      {"C:\\..\\..", "C:\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPath(c.path), c.full) << c.path;
}

}  // namespace
}  // namespace platform
