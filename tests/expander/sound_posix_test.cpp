// A sound file at the edge of the sizes a WAV header can state, without writing gigabytes: the
// file is grown sparsely to a few kilobytes below the edge, and the blocks are decoded into it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "expander/block_header.h"
#include "expander/block_stream.h"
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
  const auto block = [](std::uint8_t kind, std::uint32_t size, std::size_t held) {
    std::string bytes = {static_cast<char>(kind), 0x10};
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(size >> (8 * i) & 0xFF);
    bytes += std::string(2, '\0');
    return bytes + std::string(held, '\x01');
  };
  testkit::WriteFile(movie_path,
                     block(kMonoSoundBlock, 999, 999) +      // fits: 4 bytes short of full
                         block(kMonoSoundBlock, 2, 2) +      // 8 bytes: too many
                         block(kStereoSoundBlock, 3, 3) +    // one frame: full to the frame
                         block(kStereoSoundBlock, 2, 2) +    // one more frame: too many
                         block(kStereoSoundBlock, ~0u, 1));  // one byte left: no frame, fits
  MovieFile movie;
  ASSERT_EQ(platform::OpenForReading(movie_path, platform::Sharing::kReadersOnly, movie),
            platform::OpenStatus::kOpened);
  std::string printed;
  platform::Console console{&printed};
  StreamBuffers buffers(writer_threads > 0);
  FrameWriters writers(writer_threads);
  ASSERT_EQ(writers.size(), writer_threads);
  MovieExpansion expansion(movie_path, movie, console, buffers);

  constexpr std::uint64_t kFullData = kLargestWavData / 4 * 4;  // whole frames only
  constexpr std::uint64_t kStartData = kFullData - 4 - 999 * 4;
  ASSERT_TRUE(platform::CreateOrReplace(wav_path, expansion.sound_file.file));
  platform::Write(expansion.sound_file.file, WavHeaderTemplate());
  ASSERT_TRUE(platform::TryResize(expansion.sound_file.file, kWavHeaderBytes + kStartData));
  expansion.state.wav_open = true;
  expansion.state.wav_end = kWavHeaderBytes + kStartData;

  EXPECT_EQ(ExpandBlocks(expansion, &writers), ordered::RunEnd::kCompleted);
  EXPECT_EQ(expansion.state.sound_blocks, 3u);
  EXPECT_EQ(printed, testkit::HostLines("  Error writing WAV file\n  Error writing WAV file\n"
                                        "  Warning: block cut short by end of file\n"));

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
