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

}  // namespace
}  // namespace platform
