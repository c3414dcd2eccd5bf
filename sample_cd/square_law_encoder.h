// Encoder for the movies' square-law delta sound: one
// byte per sample, each byte adding or subtracting a perfect square to a 16-bit predictor.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sample_cd {

struct EncodedBlock {
  std::uint16_t argument;
  std::vector<std::uint8_t> payload;
};

// Mono block: the argument seeds the predictor; one payload byte per sample.
EncodedBlock EncodeMonoBlock(std::span<const std::int16_t> samples);

// Stereo block: the argument's high byte seeds the left predictor, its low byte the right one;
// the payload holds one (left, right) byte pair per frame. Both channels must be equally long.
EncodedBlock EncodeStereoBlock(std::span<const std::int16_t> left,
                               std::span<const std::int16_t> right);

}  // namespace sample_cd
