// Files on POSIX hosts: FIFOs are no regular files, and links lead to the same file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file.h"
#include "tests/platform/host_fixture.h"
#include "tests/support/run_program.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using host_fixture::TempDir;
using host_fixture::WriteFile;

TEST(FileTest, AFifoIsNeitherOpenedNorCreated) {
  TempDir dir;
  host_fixture::MakeFifo(dir.path / "fifo");  // must not block
  File file;
  EXPECT_EQ(OpenForReading((dir.path / "fifo").string(), Sharing::kReadersOnly, file),
            OpenStatus::kNotRegular);
  EXPECT_FALSE(CreateOrReplace((dir.path / "fifo").string(), file));
}

TEST(FileTest, IsSameFileSeesThroughLinks) {
  TempDir dir;
  WriteFile(dir.path / "a", "x");
  host_fixture::MakeLink(dir.path / "a", dir.path / "link");
  File file;
  ASSERT_EQ(OpenForReading((dir.path / "a").string(), Sharing::kReadersOnly, file),
            OpenStatus::kOpened);
  EXPECT_TRUE(IsSameFile(file, (dir.path / "link").string()));
}

}  // namespace
}  // namespace platform
