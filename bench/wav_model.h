// What a movie's sound file must hold, worked out here from the sound rule itself so that the
// checker does not take the expander's word for it: 16-bit stereo samples at 22050 per second
// behind a 44-byte header whose two size fields hold the file size less 8 and less 44.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace bench {

constexpr std::uint8_t kMonoKind = 0x20;
constexpr std::uint8_t kStereoKind = 0x21;
constexpr std::size_t kWavHeaderSize = 44;

// The predictors of one sound block, seeded from its argument.
struct SoundModel {
  bool stereo = false;
  std::uint16_t left = 0;
  std::uint16_t right = 0;
};

SoundModel StartSound(std::uint8_t kind, std::uint16_t argument);

// Appends the sample bytes of `piece` to `out`. Stereo pieces are taken in pairs; only the last
// piece of a payload may be odd, and its last byte then yields nothing.
void DecodeInto(SoundModel& model, std::span<const std::uint8_t> piece,
                std::vector<std::uint8_t>& out);

// Sample bytes a payload of `size` bytes yields.
std::uint64_t SampleBytes(std::uint8_t kind, std::uint64_t size);

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint64_t sample_bytes);

}  // namespace bench
