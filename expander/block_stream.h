// The block stream of a movie: after the start block, a flat run of blocks, each an 8-byte
// header followed by its payload. Images and sound go to their steps; the rest is passed over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "expander/movie_state.h"
#include "platform/console.h"

namespace morlap {

constexpr std::size_t kBlockHeaderBytes = 8;

// The header of one block, little-endian on disk:
//   0  1  kind, the low byte of the block ID
//   1  1  high byte of the block ID, 0x10 in every well-formed block
//   2  4  payload size in bytes
//   6  2  argument; for sound blocks the seed of the predictors
struct BlockHeader {
  std::uint8_t kind = 0;
  std::uint8_t id_high = 0;
  std::uint32_t size = 0;
  std::uint16_t argument = 0;
};

constexpr std::uint8_t kImageBlock = 0x12;
constexpr std::uint8_t kMonoSoundBlock = 0x20;
constexpr std::uint8_t kStereoSoundBlock = 0x21;
constexpr std::uint8_t kHeaderOnlyBlock = 0x30;
constexpr std::uint8_t kStartBlock = 0x84;
constexpr std::uint8_t kWellFormedIdHigh = 0x10;

BlockHeader ParseBlockHeader(std::span<const std::uint8_t, kBlockHeaderBytes> bytes);

// Walks the blocks of the movie open in `movie_file`, whose read position is just past the start
// block, writes its frames and sound beside it and prints the warnings and the summary. Leaves
// the movie open. Unexpected input/output failures escape as platform::IoFailure. With `writers`
// the frame files are written on those threads; the lines and files are the same either way.
void ExpandMovie(const std::string& path, MovieFile& movie_file, platform::Console& console,
                 FrameWriters* writers = nullptr);

}  // namespace morlap
