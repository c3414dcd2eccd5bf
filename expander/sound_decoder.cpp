// Square-law decoding through a table of the 256 steps, kept as 16-bit two's-complement values
// so that adding one wraps exactly as the predictor must.
#include "expander/sound_decoder.h"

#include <array>

namespace morlap {
namespace {

constexpr std::array<std::uint16_t, 256> MakeStepTable() {
  std::array<std::uint16_t, 256> steps{};
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned magnitude = b < 0x80 ? b : b - 0x80;
    const unsigned square = magnitude * magnitude;
    steps[b] = static_cast<std::uint16_t>(b < 0x80 ? square : 0x10000 - square);
  }
  return steps;
}

constexpr std::array<std::uint16_t, 256> kSteps = MakeStepTable();

// The top bit flipped, then read as a signed 16-bit value.
constexpr std::int16_t FlipTopBit(unsigned value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value ^ 0x8000));
}

}  // namespace

std::int16_t StepPredictor(std::int16_t predictor, std::uint8_t byte) {
  const auto sum = static_cast<std::uint16_t>(static_cast<std::uint16_t>(predictor) + kSteps[byte]);
  return static_cast<std::int16_t>(sum);
}

std::int16_t MonoSeed(std::uint16_t argument) { return FlipTopBit(argument); }

Predictors StereoSeeds(std::uint16_t argument) {
  return {FlipTopBit(argument & 0xFF00u), FlipTopBit((argument & 0x00FFu) << 8)};
}

void DecodeMonoPiece(std::span<const std::uint8_t> piece, std::int16_t& predictor,
                     std::vector<std::int16_t>& samples) {
  for (const std::uint8_t byte : piece) {
    predictor = StepPredictor(predictor, byte);
    samples.push_back(predictor);
    samples.push_back(predictor);
  }
}

void DecodeStereoPiece(std::span<const std::uint8_t> piece, Predictors& predictors,
                       std::vector<std::int16_t>& samples) {
  for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
    predictors.left = StepPredictor(predictors.left, piece[i]);
    predictors.right = StepPredictor(predictors.right, piece[i + 1]);
    samples.push_back(predictors.left);
    samples.push_back(predictors.right);
  }
}

std::vector<std::int16_t> DecodeMonoPayload(std::span<const std::uint8_t> payload,
                                            std::uint16_t argument) {
  std::vector<std::int16_t> samples;
  samples.reserve(payload.size() * 2);
  std::int16_t predictor = MonoSeed(argument);
  DecodeMonoPiece(payload, predictor, samples);
  return samples;
}

std::vector<std::int16_t> DecodeStereoPayload(std::span<const std::uint8_t> payload,
                                              std::uint16_t argument) {
  std::vector<std::int16_t> samples;
  samples.reserve(payload.size() / 2 * 2);
  Predictors predictors = StereoSeeds(argument);
  DecodeStereoPiece(payload, predictors, samples);
  return samples;
}

}  // namespace morlap
