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

// Stores a sample as the WAV data chunk holds it: 16 bits, little-endian.
std::uint8_t* PutSample(std::uint8_t* at, std::uint16_t sample) {
  at[0] = static_cast<std::uint8_t>(sample & 0xFF);
  at[1] = static_cast<std::uint8_t>(sample >> 8);
  return at + 2;
}

std::vector<std::int16_t> ToSamples(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return samples;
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

std::size_t DecodeMonoPiece(std::span<const std::uint8_t> piece, std::int16_t& predictor,
                            std::span<std::uint8_t> out) {
  auto p = static_cast<std::uint16_t>(predictor);
  std::uint8_t* at = out.data();
  for (const std::uint8_t byte : piece) {
    p = static_cast<std::uint16_t>(p + kSteps[byte]);
    at = PutSample(PutSample(at, p), p);
  }
  predictor = static_cast<std::int16_t>(p);
  return static_cast<std::size_t>(at - out.data());
}

std::size_t DecodeStereoPiece(std::span<const std::uint8_t> piece, Predictors& predictors,
                              std::span<std::uint8_t> out) {
  auto left = static_cast<std::uint16_t>(predictors.left);
  auto right = static_cast<std::uint16_t>(predictors.right);
  std::uint8_t* at = out.data();
  for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
    left = static_cast<std::uint16_t>(left + kSteps[piece[i]]);
    right = static_cast<std::uint16_t>(right + kSteps[piece[i + 1]]);
    at = PutSample(PutSample(at, left), right);
  }
  predictors.left = static_cast<std::int16_t>(left);
  predictors.right = static_cast<std::int16_t>(right);
  return static_cast<std::size_t>(at - out.data());
}

std::vector<std::int16_t> DecodeMonoPayload(std::span<const std::uint8_t> payload,
                                            std::uint16_t argument) {
  std::vector<std::uint8_t> bytes(payload.size() * kMonoOutputPerByte);
  std::int16_t predictor = MonoSeed(argument);
  return ToSamples(std::span(bytes).first(DecodeMonoPiece(payload, predictor, bytes)));
}

std::vector<std::int16_t> DecodeStereoPayload(std::span<const std::uint8_t> payload,
                                              std::uint16_t argument) {
  std::vector<std::uint8_t> bytes(payload.size() * kStereoOutputPerByte);
  Predictors predictors = StereoSeeds(argument);
  return ToSamples(std::span(bytes).first(DecodeStereoPiece(payload, predictors, bytes)));
}

}  // namespace morlap
