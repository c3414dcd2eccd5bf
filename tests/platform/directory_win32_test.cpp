// Enumeration and lookup on Windows: the system's own matching, hidden and system files included,
// and names that ignore case in the file system itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "platform/directory.h"
#include "testkit/run_program.h"

namespace platform {
namespace {

using testkit::TempDir;
using testkit::WriteFile;

// The attributes must not hide a file from the listing, alone or combined. OTHER.ROL is hidden too
// but has the wrong extension, so the pattern still decides.
TEST(FindMatchesTest, HiddenSystemAndReadOnlyFilesMatch) {
  TempDir dir;
  const struct {
    const char* name;
    DWORD attributes;
  } files[] = {
      {"HIDDEN.ROQ", FILE_ATTRIBUTE_HIDDEN},
      {"SYSTEM.ROQ", FILE_ATTRIBUTE_SYSTEM},
      {"ALL.ROQ", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
      {"plain.roq", FILE_ATTRIBUTE_NORMAL},
      {"OTHER.ROL", FILE_ATTRIBUTE_HIDDEN},
  };
  for (const auto& file : files) {
    const std::string path = (dir.path / file.name).string();
    WriteFile(path, "");
    // Attributes are set only after the file is written, since a read-only file would refuse the
    // write. A failure ends the test here, because the listing would prove nothing without them.
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), file.attributes)) << path;
  }
  std::filesystem::create_directory(dir.path / "FOLDER.ROQ");
  // The upper-case pattern also finds plain.roq, which sorts last because 'p' (70) is above 'S'
  // (53) in byte order. FOLDER.ROQ fits the pattern but is a directory.
  EXPECT_EQ(FindMatches(dir.path.string() + "\\", "*.ROQ"),
            (std::vector<std::string>{"ALL.ROQ", "HIDDEN.ROQ", "SYSTEM.ROQ", "plain.roq"}));
}

// On disk the names are lower-case, yet the path comes back spelled as asked, since Windows opens
// it either way. The second lookup expects the same plain joining under a drive root, whatever the
// host has there.
TEST(ResolvePathTest, LeavesCaseToTheFileSystem) {
  TempDir dir;
  FolderSnapshots snapshots;
  WriteFile(dir.path / "groovie" / "gjd.gjd", "");
  const std::string root = dir.path.string() + "\\";
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "GJD.GJD"}, snapshots), root + "GROOVIE\\GJD.GJD");
  EXPECT_EQ(ResolvePath("D:\\", {"MEDIA", "A.GJD"}, snapshots), "D:\\MEDIA\\A.GJD");
}

}  // namespace
}  // namespace platform
