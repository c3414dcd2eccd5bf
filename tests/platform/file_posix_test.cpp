// Files on POSIX hosts: FIFOs are no regular files, and links lead to the same file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/file.h"
#include "platform/system.h"
#include "testkit/run_program.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

using host_fixture::TempDir;
using host_fixture::WriteFile;

TEST(FileTest, AFifoIsNeitherOpenedNorCreated) {
  TempDir dir;
  host_fixture::MakeFifo(dir.path / "fifo");  // must not block
  File file;
  EXPECT_EQ(OpenForReading((dir.path / "fifo").string(), Sharing::kReadersOnly, file),
            OpenStatus::kNotRegular);
  EXPECT_FALSE(CreateOrReplace((dir.path / "fifo").string(), file));
  EXPECT_EQ(KindOfPath((dir.path / "fifo").string()), PathKind::kOther);
  EXPECT_EQ(OpenFileOrDevice((dir.path / "fifo").string(), file), OpenStatus::kNotRegular);
}

// Only a drive is read serially: a regular file or a loop device (which may hold an image) is
// no optical drive; a CD-ROM drive, where the host has one, is, whatever its name.
TEST(FileTest, OnlyACdromDriveIsAnOpticalDrive) {
  TempDir dir;
  WriteFile(dir.path / "cd.iso", "x");
  File file;
  ASSERT_EQ(OpenFileOrDevice((dir.path / "cd.iso").string(), file), OpenStatus::kOpened);
  EXPECT_FALSE(IsOpticalDrive(file));
  bool any_device = false;
  for (const std::string device : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/sr0"}) {
    File opened;
    if (KindOfPath(device) != PathKind::kDevice ||
        OpenFileOrDevice(device, opened) != OpenStatus::kOpened) {
      continue;
    }
    any_device = true;
    EXPECT_EQ(IsOpticalDrive(opened), device == "/dev/sr0") << device;
  }
  if (!any_device) GTEST_SKIP() << "no block device may be opened here";
}

TEST(FileTest, RemoveFileRemovesFilesAndLinksButNoFolder) {
  TempDir dir;
  WriteFile(dir.path / "file", "x");
  host_fixture::MakeLink(dir.path / "file", dir.path / "link");
  host_fixture::MakeFolder(dir.path / "folder");
  host_fixture::MakeFolder(dir.path / "full");
  WriteFile(dir.path / "full" / "inside", "y");
  EXPECT_TRUE(RemoveFile((dir.path / "link").string()));
  EXPECT_EQ(host_fixture::ReadFile(dir.path / "file"), "x");  // the link alone went
  EXPECT_TRUE(RemoveFile((dir.path / "file").string()));
  EXPECT_EQ(KindOfPath((dir.path / "file").string()), PathKind::kMissing);
  for (const char* name : {"folder", "full"}) {
    EXPECT_FALSE(RemoveFile((dir.path / name).string())) << name;
    EXPECT_TRUE(errno == EISDIR || errno == EPERM) << name << ": " << errno;
    EXPECT_EQ(KindOfPath((dir.path / name).string()), PathKind::kFolder) << name;
  }
  EXPECT_EQ(host_fixture::ReadFile(dir.path / "full" / "inside"), "y");
}

TEST(FileTest, IsSameFileSeesThroughLinks) {
  TempDir dir;
  WriteFile(dir.path / "a", "x");
  host_fixture::MakeLink(dir.path / "a", dir.path / "link");
  File file;
  ASSERT_EQ(OpenForReading((dir.path / "a").string(), Sharing::kReadersOnly, file),
            OpenStatus::kOpened);
  EXPECT_TRUE(host_fixture::IsSameFile(file, (dir.path / "link").string()));
}

TEST(FileTest, ALinkAtAnOutputNameIsNeverFollowed) {
  TempDir dir;
  WriteFile(dir.path / "target", "keep");
  host_fixture::MakeLink(dir.path / "target", dir.path / "link");
  host_fixture::MakeLink(dir.path / "nowhere", dir.path / "dangling");
  File file;
  FileIdentity identity;
  for (const char* name : {"link", "dangling"}) {
    const std::string path = (dir.path / name).string();
    EXPECT_EQ(CreateNew(path, file), CreateStatus::kNameTaken) << name;
    EXPECT_FALSE(OpenExistingForWriting(path, file, identity)) << name;
    EXPECT_FALSE(CreateOrReplace(path, file)) << name;
    EXPECT_EQ(CreateNew(path, file), CreateStatus::kNameTaken) << name << " is still there";
  }
  // The link still leads to the untouched target, and the dangling one made nothing.
  File target;
  ASSERT_EQ(OpenForReading((dir.path / "target").string(), Sharing::kReadersOnly, target),
            OpenStatus::kOpened);
  EXPECT_TRUE(host_fixture::IsSameFile(target, (dir.path / "link").string()));
  EXPECT_EQ(OpenForReading((dir.path / "nowhere").string(), Sharing::kReadersOnly, file),
            OpenStatus::kNotFound);
  EXPECT_EQ(host_fixture::ReadFile(dir.path / "target"), "keep");
}

TEST(FileTest, AHardLinkIsTheSameFileByIdentity) {
  TempDir dir;
  WriteFile(dir.path / "a", "x");
  host_fixture::MakeHardLink(dir.path / "a", dir.path / "b");
  File a;
  File b;
  FileIdentity second;
  ASSERT_EQ(OpenForReading((dir.path / "a").string(), Sharing::kReadersOnly, a),
            OpenStatus::kOpened);
  ASSERT_TRUE(OpenExistingForWriting((dir.path / "b").string(), b, second));
  EXPECT_EQ(Identify(a), second);
}

}  // namespace
}  // namespace platform
