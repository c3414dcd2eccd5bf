// The blocks of a synthetic movie, chosen by its kind and size:
//   image-heavy  thousands of pictures, 0.1 s of mono or stereo sound before each, some blocks
//                of kinds the expander skips, and header-only blocks
//   sound-heavy  a second of stereo and one of mono sound around each picture
//   big          one picture, one stereo and one mono block, together the size asked for
//   claim-image, claim-sound, claim-skip
//                a picture or sound block and then a block whose header claims far more bytes
//                than the file holds: a picture, stereo sound, or a kind that is skipped
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/movie_pools.h"
#include "testkit/records.h"

namespace bench {

using testkit::kImageKind;
using testkit::kMonoKind;
using testkit::kStereoKind;

enum class Source { kNone, kJpeg, kMono, kStereo, kRandom };

struct PlannedBlock {
  std::uint8_t kind = 0;
  std::uint16_t argument = 0;
  std::uint32_t claimed = 0;  // the header's size field
  std::uint64_t present = 0;  // payload bytes actually written
  Source source = Source::kNone;
  std::size_t index = 0;  // into the pool of `source`; the seed for kRandom
};

struct MovieRequest {
  std::string kind;
  std::uint64_t bytes = 0;        // about this big, for the long and big movies
  std::uint32_t claim_bytes = 0;  // the claimed size of the last block of a claim movie
};

// Throws std::invalid_argument on an unknown kind.
std::vector<PlannedBlock> PlanMovie(const MovieRequest& request, const MoviePools& pools);

// The sound blocks' samples per channel for a kind.
std::size_t SamplesPerBlock(const std::string& kind);

}  // namespace bench
