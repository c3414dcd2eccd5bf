// Files on POSIX hosts: FIFOs are no regular files, and links lead to the same file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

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

// A read-only loop device of `file` made by losetup with `options`, detached when it goes; no
// device when this host cannot make one (no root, no loop driver, a file only in memory).
struct LoopDevice {
  LoopDevice(const std::filesystem::path& file, std::vector<std::string> options) {
    options.insert(options.begin(), {"--find", "--show", "--read-only"});
    options.push_back(file.string());
    const testkit::ProgramRun run =
        testkit::RunProgram("losetup", options, std::filesystem::temp_directory_path());
    if (run.exit_status == 0 && run.out.size() > 1 && run.out.back() == '\n') {
      device = run.out.substr(0, run.out.size() - 1);
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice() {
    if (!device.empty()) {
      testkit::RunProgram("losetup", {"--detach", device}, std::filesystem::temp_directory_path());
    }
  }
  std::string device;
};

// A loop device that shows the whole of one file unchanged is read through that very file (whose
// pages stay cached from run to run); one that shows a part of it, or whose file is gone, is read
// as the device, and either way the bytes are the device's.
TEST(FileTest, ALoopDeviceOfAWholeFileIsReadThroughThatFile) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::uint64_t offset;  // where the device's bytes begin in the file
    std::uint64_t size;    // the device's
    bool replaced;         // the file removed, another standing at the name the kernel shows
    bool through_file;
  };
  constexpr std::uint64_t kFileBytes = 64 * 1024;
  const std::vector<Case> cases = {
      {"the whole file", {}, 0, kFileBytes, false, true},
      {"from an offset on", {"--offset", "2048"}, 2048, kFileBytes - 2048, false, false},
      {"up to a size limit", {"--sizelimit", "4096"}, 0, 4096, false, false},
      {"its file removed", {}, 0, kFileBytes, true, false},
  };
  std::string bytes(kFileBytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  bool any_device = false;
  for (const Case& c : cases) {
    TempDir dir;
    const std::filesystem::path image = dir.path / "cd.iso";
    WriteFile(image, bytes);
    const LoopDevice loop(image, c.options);
    if (loop.device.empty() || KindOfPath(loop.device) != PathKind::kDevice) continue;
    any_device = true;
    if (c.replaced) {
      ASSERT_TRUE(RemoveFile(image.string())) << c.what;
      // The kernel shows a removed file's name with " (deleted)" after it: a file of that name
      // and size is still no file of the device.
      WriteFile(image.string() + " (deleted)", std::string(kFileBytes, 'x'));
    }
    File file;
    ASSERT_EQ(OpenFileOrDevice(loop.device, file), OpenStatus::kOpened) << c.what;
    EXPECT_EQ(host_fixture::IsSameFile(file, image.string()), c.through_file) << c.what;
    EXPECT_EQ(Size(file), c.size) << c.what;
    std::string read(1000, '\0');
    const std::uint64_t at = c.size - read.size() - 3;  // near the end, off any block boundary
    EXPECT_EQ(ReadAtOrThrow(file, at,
                            std::span(reinterpret_cast<std::uint8_t*>(read.data()), read.size())),
              read.size())
        << c.what;
    EXPECT_EQ(read, bytes.substr(c.offset + at, read.size())) << c.what;
    EXPECT_FALSE(IsOpticalDrive(file)) << c.what;
  }
  if (!any_device) GTEST_SKIP() << "no loop device may be made here";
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
