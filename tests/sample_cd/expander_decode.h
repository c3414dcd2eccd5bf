// The expander's own decoder applied to encoded blocks, so that the encoder is checked against
// what the expander really plays back.
#pragma once

#include <cstdint>
#include <vector>

#include "expander/sound_decoder.h"
#include "sample_cd/square_law_encoder.h"

namespace sample_cd {

// Samples of a mono block, one per payload byte (the expander writes each to both channels).
inline std::vector<std::int16_t> DecodeMono(const EncodedBlock& block) {
  const std::vector<std::int16_t> frames = morlap::DecodeMonoPayload(block.payload, block.argument);
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < frames.size(); i += 2) samples.push_back(frames[i]);
  return samples;
}

// Interleaved left, right samples of a stereo block.
inline std::vector<std::int16_t> DecodeStereo(const EncodedBlock& block) {
  return morlap::DecodeStereoPayload(block.payload, block.argument);
}

}  // namespace sample_cd
