// Files on a POSIX disk under the process's file-size limit, which only a real host has: a write
// that crosses it is cut there by the system, and what went in before the cut must be where it
// was asked to go.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

using host_fixture::TempDir;

// A soft file-size limit for the time of a test, with SIGXFSZ ignored, so that a write past it
// fails with EFBIG instead of ending the process.
struct FileSizeLimit {
  explicit FileSizeLimit(std::uint64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before);
    signal_before = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signal_before);
  }
  rlimit before{};
  void (*signal_before)(int) = nullptr;
  bool set = false;
};

TEST(FileLimitTest, APositionedWriteAcrossTheFileSizeLimitStopsThereWithEFBIG) {
  constexpr std::uint64_t kLimit = 8192;
  TempDir dir;
  const std::string path = (dir.path / "out").string();
  std::vector<std::uint8_t> data(100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  File file;
  ASSERT_TRUE(CreateOrReplace(path, file));
  {
    const FileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.set);
    // Ten bytes fit below the limit: the system takes them, then refuses the rest.
    EXPECT_FALSE(TryWriteAt(file, kLimit - 10, data));
    EXPECT_EQ(errno, EFBIG);
    // Past the limit nothing goes in, and what stands is not written over.
    EXPECT_FALSE(TryWriteAt(file, kLimit, data));
  }
  Close(file);
  const std::string bytes = host_fixture::ReadFile(path);
  ASSERT_EQ(bytes.size(), kLimit);
  EXPECT_EQ(bytes.substr(0, kLimit - 10), std::string(kLimit - 10, '\0'));
  EXPECT_EQ(bytes.substr(kLimit - 10), std::string(data.begin(), data.begin() + 10));
}

}  // namespace
}  // namespace platform
