// Files on POSIX hosts: FIFOs are no regular files, and links lead to the same file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/file.h"
#include "tests/support/run_program.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(FileTest, AFifoIsNeitherOpenedNorCreated) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);  // must not block
  File file;
  EXPECT_EQ(OpenForReading((dir.path / "fifo").string(), Sharing::kReadersOnly, file),
            OpenStatus::kNotRegular);
  EXPECT_FALSE(CreateOrReplace((dir.path / "fifo").string(), file));
}

TEST(FileTest, IsSameFileSeesThroughLinks) {
  TempDir dir;
  WriteFile(dir.path / "a", "x");
  fs::create_symlink(dir.path / "a", dir.path / "link");
  File file;
  ASSERT_EQ(OpenForReading((dir.path / "a").string(), Sharing::kReadersOnly, file),
            OpenStatus::kOpened);
  EXPECT_TRUE(IsSameFile(file, (dir.path / "link").string()));
}

TEST(FileTest, ALinkAtAnOutputNameIsNeverFollowed) {
  TempDir dir;
  WriteFile(dir.path / "target", "keep");
  fs::create_symlink(dir.path / "target", dir.path / "link");
  fs::create_symlink(dir.path / "nowhere", dir.path / "dangling");
  File file;
  FileIdentity identity;
  for (const char* name : {"link", "dangling"}) {
    const std::string path = (dir.path / name).string();
    EXPECT_EQ(CreateNew(path, file), CreateStatus::kNameTaken) << name;
    EXPECT_FALSE(OpenExistingForWriting(path, file, identity)) << name;
    EXPECT_FALSE(CreateOrReplace(path, file)) << name;
    EXPECT_TRUE(fs::is_symlink(dir.path / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
  EXPECT_EQ(testing_support::ReadFile(dir.path / "target"), "keep");
}

TEST(FileTest, AHardLinkIsTheSameFileByIdentity) {
  TempDir dir;
  WriteFile(dir.path / "a", "x");
  fs::create_hard_link(dir.path / "a", dir.path / "b");
  File a;
  File b;
  FileIdentity first;
  FileIdentity second;
  ASSERT_EQ(OpenForReading((dir.path / "a").string(), Sharing::kReadersOnly, a),
            OpenStatus::kOpened);
  ASSERT_TRUE(Identify(a, first));
  ASSERT_TRUE(OpenExistingForWriting((dir.path / "b").string(), b, second));
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace platform
