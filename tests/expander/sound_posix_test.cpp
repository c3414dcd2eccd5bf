// A sound file at the edge of the sizes a WAV header can state, without writing gigabytes: the
// file is grown sparsely to a few kilobytes below the edge, and the blocks are decoded into it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "expander/block_header.h"
#include "expander/frame_queue.h"
#include "expander/frame_writers.h"
#include "expander/movie_state.h"
#include "expander/sound.h"
#include "platform/file.h"
#include "testkit/run_program.h"

namespace morlap {
namespace {

std::uint32_t U32At(const std::string& path, std::uint64_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  unsigned char bytes[4] = {};
  in.read(reinterpret_cast<char*>(bytes), 4);
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint32_t>(bytes[i]);
  return value;
}

// The blocks' samples that would carry the data chunk past 2^32 - 1 - 36 bytes are not
// appended: each is reported and not counted, the blocks that still fit are, and the finished
// file states its own sizes. A size field larger than the movie counts only the bytes it holds.
// The same holds on this thread and with the writers, which write the samples at their places.
void ExpectEdgeHolds(unsigned writer_threads) {
  testkit::TempDir dir;
  const std::string movie_path = (dir.path / "M.ROQ").string();
  const std::string wav_path = (dir.path / "M.wav").string();
  testkit::WriteFile(movie_path, std::string(999 + 2 + 3 + 2 + 1, '\x01'));
  MovieFile movie;
  ASSERT_EQ(platform::OpenForReading(movie_path, platform::Sharing::kReadersOnly, movie),
            platform::OpenStatus::kOpened);
  std::string printed;
  platform::Console console{&printed};
  MovieState state(movie_path, movie, console);

  constexpr std::uint64_t kFullData = kLargestWavData / 4 * 4;  // whole frames only
  constexpr std::uint64_t kStartData = kFullData - 4 - 999 * 4;
  ASSERT_TRUE(platform::CreateOrReplace(wav_path, state.sound_file.file));
  platform::Write(state.sound_file.file, WavHeaderTemplate());
  ASSERT_TRUE(platform::TryResize(state.sound_file.file, kWavHeaderBytes + kStartData));
  platform::Skip(state.sound_file.file, kStartData);
  std::optional<FrameWriters> writers;
  if (writer_threads > 0) {
    writers.emplace(writer_threads);
    ASSERT_FALSE(writers->workers.empty());
    state.writers = &*writers;
    state.wav_end = kWavHeaderBytes + kStartData;
  }

  const auto block = [](std::uint8_t kind, std::uint32_t size) {
    return BlockHeader{kind, 0x10, size, 0x0000};
  };
  DecodeMonoBlock(state, block(kMonoSoundBlock, 999));      // fits: 4 bytes short of full
  DecodeMonoBlock(state, block(kMonoSoundBlock, 2));        // 8 bytes: too many
  DecodeStereoBlock(state, block(kStereoSoundBlock, 3));    // one frame: full to the frame
  DecodeStereoBlock(state, block(kStereoSoundBlock, 2));    // one more frame: too many
  DecodeStereoBlock(state, block(kStereoSoundBlock, ~0u));  // one byte left: no frame, fits
  if (writers) {
    ASSERT_TRUE(Settle(state, true));
    state.writers = nullptr;
  }
  EXPECT_TRUE(state.cut_short);
  EXPECT_EQ(state.sound_block_counter, 3u);
  EXPECT_EQ(printed, "  Error writing WAV file\n  Error writing WAV file\n");
  FinishSoundFile(state);
  EXPECT_EQ(printed, "  Error writing WAV file\n  Error writing WAV file\n");

  std::ifstream in(wav_path, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<std::uint64_t>(in.tellg()), kWavHeaderBytes + kFullData);
  EXPECT_EQ(U32At(wav_path, 4), kFullData + kWavHeaderBytes - 8);
  EXPECT_EQ(U32At(wav_path, 40), kFullData);
  // The last frame is the stereo block's: both predictors start at -32768 and step by 1.
  EXPECT_EQ(U32At(wav_path, kWavHeaderBytes + kFullData - 4), 0x80018001u);
  // The first mono block's samples start where the file stood: -32767 on both sides.
  EXPECT_EQ(U32At(wav_path, kWavHeaderBytes + kStartData), 0x80018001u);
}

TEST(SoundFileEdge, ABlockThatWouldPassTheLargestSizesIsNotAppended) { ExpectEdgeHolds(0); }

TEST(SoundFileEdge, ABlockThatWouldPassTheLargestSizesIsNotQueued) { ExpectEdgeHolds(2); }

}  // namespace
}  // namespace morlap
