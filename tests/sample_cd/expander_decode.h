// The expander's own piece decoders applied to encoded blocks, so that the encoder is checked
// against what the expander really plays back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "expander/sound_decoder.h"
#include "sample_cd/square_law_encoder.h"

namespace sample_cd {

// WAV sample data read back as signed 16-bit little-endian samples.
inline std::vector<std::int16_t> AsSamples(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return samples;
}

// Samples of a mono block, one per payload byte (the expander writes each to both channels).
inline std::vector<std::int16_t> DecodeMono(const EncodedBlock& block) {
  std::vector<std::uint8_t> out(block.payload.size() * morlap::kMonoOutputPerByte);
  std::int16_t predictor = morlap::MonoSeed(block.argument);
  const std::size_t written = morlap::DecodeMonoPiece(block.payload, predictor, out);
  const std::vector<std::int16_t> frames = AsSamples(std::span(out).first(written));
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < frames.size(); i += 2) samples.push_back(frames[i]);
  return samples;
}

// Interleaved left, right samples of a stereo block.
inline std::vector<std::int16_t> DecodeStereo(const EncodedBlock& block) {
  std::vector<std::uint8_t> out(block.payload.size() * morlap::kStereoOutputPerByte);
  morlap::Predictors predictors = morlap::StereoSeeds(block.argument);
  const std::size_t written = morlap::DecodeStereoPiece(block.payload, predictors, out);
  return AsSamples(std::span(out).first(written));
}

}  // namespace sample_cd
