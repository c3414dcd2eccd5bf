// The reusable payloads of the long movies: a handful of real JPEG pictures of about the size a
// full-screen frame has, and sound blocks encoded from tone sweeps. Movies with thousands of
// blocks cycle through them, so making a long movie costs little more than writing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sample_cd/square_law_encoder.h"

namespace bench {

struct MoviePools {
  std::vector<std::vector<std::uint8_t>> jpegs;
  std::vector<sample_cd::EncodedBlock> mono;
  std::vector<sample_cd::EncodedBlock> stereo;
};

// `samples_per_block` samples per channel in every sound block.
MoviePools MakePools(std::size_t samples_per_block);

}  // namespace bench
