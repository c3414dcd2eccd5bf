// Files on Windows: share modes that keep writers out, devices that are no files, and names that
// ignore case.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file.h"
#include "testkit/run_program.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

using testkit::TempDir;
using testkit::WriteFile;

// A handle the test holds open while the platform layer tries its own open.
struct HeldOpen {
  HeldOpen(const std::string& path, DWORD access, DWORD share)
      : handle(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  // A copy would hold the same handle, and the two destructors would then close it twice.
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, which is not null, so that is the value
    // to test for.
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  HANDLE handle;
};

TEST(FileTest, ReadersOnlyKeepsOutAFileThatIsOpenForWriting) {
  TempDir dir;
  const std::string path = (dir.path / "M.ROQ").string();
  WriteFile(path, "x");
  File file;
  {
    // This handle lets others read but not write. An open for reading therefore succeeds only if
    // it in turn shares writing, because a handle with write access already exists. That is the
    // one difference between the two opens below.
    const HeldOpen writer(path, GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenForReading(path, Sharing::kReadersOnly, file), OpenStatus::kFailed);
    EXPECT_EQ(OpenForReading(path, Sharing::kReadersAndWriters, file), OpenStatus::kOpened);
  }
  // The writer went with its scope. The handle left by the second open is given up here, before
  // `file` is used again.
  TryClose(file);
  // A holder that only reads and shares both ways conflicts with nothing that a kReadersOnly open
  // asks for.
  const HeldOpen reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(reader.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForReading(path, Sharing::kReadersOnly, file), OpenStatus::kOpened);
}

TEST(FileTest, DevicesAreNeitherOpenedNorCreated) {
  TempDir dir;
  File file;
  // The bare device name, and one with a folder before it and an extension after it.
  for (const std::string& path : {std::string("NUL"), (dir.path / "NUL.TXT").string()}) {
    EXPECT_EQ(OpenForReading(path, Sharing::kReadersOnly, file), OpenStatus::kNotRegular) << path;
    EXPECT_FALSE(CreateOrReplace(path, file)) << path;
  }
}

TEST(FileTest, IsSameFileIgnoresCaseAndSlashes) {
  TempDir dir;
  WriteFile(dir.path / "a", "x");
  File file;
  ASSERT_EQ(OpenForReading((dir.path / "a").string(), Sharing::kReadersOnly, file),
            OpenStatus::kOpened);
  // Only "a" was created, so "A" can reach it only through a lookup that ignores case. The next
  // path puts a forward slash after the folder's native separators.
  EXPECT_TRUE(host_fixture::IsSameFile(file, (dir.path / "A").string()));
  EXPECT_TRUE(host_fixture::IsSameFile(file, dir.path.string() + "/a"));
}

}  // namespace
}  // namespace platform
