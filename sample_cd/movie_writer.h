// Builds sample movies: a flat run of blocks, each an 8-byte header (kind, 0x10, 32-bit
// payload size, 16-bit argument, little-endian) directly followed by its payload.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "testkit/records.h"

namespace sample_cd {

inline constexpr std::uint8_t kBlockStart = testkit::kStartKind;
inline constexpr std::uint8_t kBlockImage = testkit::kImageKind;
inline constexpr std::uint8_t kBlockMonoSound = testkit::kMonoKind;
inline constexpr std::uint8_t kBlockStereoSound = testkit::kStereoKind;
inline constexpr std::uint8_t kBlockHeaderOnly = testkit::kHeaderOnlyKind;
inline constexpr std::uint8_t kBlockIdHigh = testkit::kBlockIdHigh;
inline constexpr int kSamplesPerFrame = 2205;  // one picture every 0.1 s at 22050 Hz

enum class MovieSound { kNone, kMono, kStereo, kMixed };

struct MovieRecipe {
  int scene;         // picks the frames' colours
  int frame_count;   // number of image blocks
  MovieSound sound;  // kMixed alternates mono and stereo sound blocks
};

void AppendBlock(std::vector<std::uint8_t>& out, std::uint8_t kind, std::uint16_t argument,
                 std::span<const std::uint8_t> payload);

std::vector<std::uint8_t> BuildMovie(const MovieRecipe& recipe);

}  // namespace sample_cd
