// Folder snapshots: every folder and file below the folder by its relative path, files with
// their bytes.
#include "testkit/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/run_program.h"

namespace {

TEST(Snapshot, ListsFoldersAndFilesWithTheirBytes) {
  const testkit::TempDir dir;
  testkit::WriteFile(dir.path / "a" / "b" / "F", std::string("x\0y", 3));
  testkit::WriteFile(dir.path / "E", std::string());
  std::filesystem::create_directory(dir.path / "empty");
  const testkit::Tree expected = {
      {"E", testkit::File("")},
      {"a", testkit::Folder()},
      {testkit::HostPath("a/b"), testkit::Folder()},
      {testkit::HostPath("a/b/F"), testkit::File(std::string("x\0y", 3))},
      {"empty", testkit::Folder()}};
  EXPECT_EQ(testkit::Snapshot(dir.path), expected);
}

}  // namespace
