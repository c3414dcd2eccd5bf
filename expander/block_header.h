// The 8-byte header in front of every block of a movie, and the start block that opens every
// movie. A movie is a flat run of blocks; each header says what its payload is and how long:
//   0  1  kind, the low byte of the block ID
//   1  1  high byte of the block ID, 0x10 in every well-formed block
//   2  4  payload size in bytes, little-endian
//   6  2  argument, little-endian; for sound blocks the seed of the predictors
// The first block is the start block (ID 0x1084); what its size and argument say is not used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file.h"

namespace morlap {

constexpr std::size_t kBlockHeaderBytes = 8;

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

// Reads the first 8 bytes of the movie; true when all 8 are there and begin with the start
// block's ID 0x1084 (bytes 84 10). The read position is then 8. A read error throws
// platform::IoFailure.
bool HasStartBlock(platform::File& movie_file);

}  // namespace morlap
