// Square-law delta sound encoder. A byte b below 0x80 adds b*b to the predictor, a byte at or
// above 0x80 subtracts (b-0x80)^2; the predictor wraps modulo 65536. The encoder replays the
// decoder's arithmetic exactly, so quantisation errors never pile up from sample to sample.
#include "sample_cd/square_law_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

namespace sample_cd {
namespace {

constexpr int kInt16Min = -32768;
constexpr int kInt16Max = 32767;

constexpr std::array<int, 256> MakeStepTable() {
  std::array<int, 256> steps{};
  for (int b = 0; b < 256; ++b) {
    const int magnitude = b & 0x7F;
    steps[static_cast<std::size_t>(b)] = b >= 0x80 ? -magnitude * magnitude : magnitude * magnitude;
  }
  return steps;
}

constexpr std::array<int, 256> kSteps = MakeStepTable();

std::int16_t WrapToInt16(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

int Abs(int value) { return value < 0 ? -value : value; }

// Picks the byte whose step lands nearest the target without leaving the int16 range, since a
// step past the edge would wrap the predictor to the opposite extreme.
std::uint8_t ChooseByte(int predictor, int target) {
  std::size_t best = 0;
  int best_error = Abs(predictor - target);
  for (std::size_t b = 1; b < kSteps.size(); ++b) {
    const int next = predictor + kSteps[b];
    if (next < kInt16Min || next > kInt16Max) continue;
    const int error = Abs(next - target);
    if (error < best_error) {
      best = b;
      best_error = error;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Stereo seeds keep only a high byte: the nearest multiple of 256, stored with its top bit
// flipped (the decoder flips it back).
unsigned StereoSeedByte(std::span<const std::int16_t> samples) {
  if (samples.empty()) return 0x80;
  const int biased = (samples.front() - kInt16Min + 128) / 256;
  return static_cast<unsigned>(std::clamp(biased, 0, 255));
}

int StereoSeedPredictor(unsigned seed_byte) {
  return WrapToInt16(static_cast<int>((seed_byte << 8) ^ 0x8000u));
}

}  // namespace

EncodedBlock EncodeMonoBlock(std::span<const std::int16_t> samples) {
  const int seed = samples.empty() ? 0 : samples.front();
  EncodedBlock block{static_cast<std::uint16_t>(static_cast<std::uint16_t>(seed) ^ 0x8000u), {}};
  block.payload.reserve(samples.size());
  int predictor = seed;
  for (std::int16_t sample : samples) {
    const std::uint8_t byte = ChooseByte(predictor, sample);
    predictor += kSteps[byte];
    block.payload.push_back(byte);
  }
  return block;
}

EncodedBlock EncodeStereoBlock(std::span<const std::int16_t> left,
                               std::span<const std::int16_t> right) {
  if (left.size() != right.size()) throw std::invalid_argument("stereo channels differ in length");
  const unsigned left_seed = StereoSeedByte(left);
  const unsigned right_seed = StereoSeedByte(right);
  EncodedBlock block{static_cast<std::uint16_t>((left_seed << 8) | right_seed), {}};
  block.payload.reserve(left.size() * 2);
  int left_predictor = StereoSeedPredictor(left_seed);
  int right_predictor = StereoSeedPredictor(right_seed);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const std::uint8_t left_byte = ChooseByte(left_predictor, left[i]);
    const std::uint8_t right_byte = ChooseByte(right_predictor, right[i]);
    left_predictor += kSteps[left_byte];
    right_predictor += kSteps[right_byte];
    block.payload.push_back(left_byte);
    block.payload.push_back(right_byte);
  }
  return block;
}

}  // namespace sample_cd
