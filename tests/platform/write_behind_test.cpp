// Writes behind the caller, on every host: where the host writes them on its own and where it
// writes them at once, the file holds the same bytes, a write in flight lands before the writer
// goes, and a failed write is a write's failure.
#include "platform/write_behind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

using host_fixture::ReadFile;
using host_fixture::TempDir;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
  return bytes;
}

// Two buffers taking turns, as the muxer fills them: each is refilled only after the next
// hand-over has taken the previous write back. Sizes of any kind, the last after a field written
// over what has landed.
TEST(WriteBehindTest, TheFileHoldsEveryBufferInOrderWhetherWrittenBehindOrAtOnce) {
  for (const bool allowed : {true, false}) {
    TempDir dir;
    const std::string path = (dir.path / (allowed ? "behind" : "at-once")).string();
    File file;
    ASSERT_EQ(CreateNew(path, file), CreateStatus::kCreated);
    std::string expected;
    {
      // The buffers outlive the writer, which may hold the last of them in flight.
      std::vector<std::uint8_t> buffers[2];
      const std::vector<std::uint8_t> last = Pattern(2 << 20, 99);
      WriteBehind behind(file, allowed);
      if (allowed) {
        RecordProperty("writes_behind", WritesBehind(behind) ? "yes" : "no");
      } else {
        EXPECT_FALSE(WritesBehind(behind));
      }
      std::uint64_t offset = 0;
      const std::size_t sizes[] = {1 << 20, 1, 4096, 300000, 1 << 20, 7};
      for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::vector<std::uint8_t>& buffer = buffers[i % 2];
        WaitBehind(behind);  // the buffer is ours again before it is filled
        buffer = Pattern(sizes[i], static_cast<std::uint8_t>(i));
        WriteBehindAt(behind, offset, buffer);
        expected.append(buffer.begin(), buffer.end());
        offset += buffer.size();
      }
      WaitBehind(behind);
      const std::vector<std::uint8_t> field = {'F', 'I', 'E', 'L', 'D'};
      ASSERT_TRUE(TryWriteAt(file, 10, field));
      expected.replace(10, field.size(), "FIELD");
      // The last write is left in flight: the writer takes it back as it goes.
      WriteBehindAt(behind, offset, last);
      expected.append(last.begin(), last.end());
    }
    Close(file);
    EXPECT_TRUE(ReadFile(path) == expected) << "allowed " << allowed;
  }
}

TEST(WriteBehindTest, AFailedWriteIsAWritesFailureNamingTheFile) {
  for (const bool allowed : {true, false}) {
    TempDir dir;
    const std::string path = (dir.path / (allowed ? "in-behind" : "in-at-once")).string();
    host_fixture::WriteFile(path, "abc");
    File file;
    ASSERT_EQ(OpenForReading(path, Sharing::kReadersOnly, file), OpenStatus::kOpened);
    WriteBehind behind(file, allowed);
    const std::vector<std::uint8_t> bytes = Pattern(8192, 1);
    try {
      WriteBehindAt(behind, 0, bytes);
      WaitBehind(behind);
      ADD_FAILURE() << "a write to a file open for reading went through, allowed " << allowed;
    } catch (const IoFailure& failure) {
      EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
      EXPECT_EQ(std::string(failure.what()).rfind("cannot write", 0), 0u) << failure.what();
    }
    EXPECT_EQ(ReadFile(path), "abc");
  }
}

}  // namespace
}  // namespace platform
