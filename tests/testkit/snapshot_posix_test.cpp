// Folder snapshots on POSIX hosts: links, to files or folders, and special files are never
// followed or read; they show as entries of their own kind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testkit/run_program.h"
#include "testkit/snapshot.h"

namespace {

TEST(Snapshot, ShowsLinksAndSpecialFilesAsOther) {
  const testkit::TempDir dir;
  testkit::WriteFile(dir.path / "real" / "F", "bytes");
  std::filesystem::create_symlink(dir.path / "real" / "F", dir.path / "to-file");
  std::filesystem::create_directory_symlink(dir.path / "real", dir.path / "to-folder");
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  const testkit::Entry other{testkit::Entry::Kind::kOther, {}};
  const testkit::Tree expected = {{"fifo", other},
                                  {"real", testkit::Folder()},
                                  {"real/F", testkit::File("bytes")},
                                  {"to-file", other},
                                  {"to-folder", other}};
  EXPECT_EQ(testkit::Snapshot(dir.path), expected);
}

}  // namespace
