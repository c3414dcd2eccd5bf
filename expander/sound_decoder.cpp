// Square-law decoding. The predictor after n bytes is its seed plus the first n steps, modulo
// 65536, so on little-endian hosts eight bytes at a time become eight running sums in one vector
// of 16-bit lanes (a prefix sum of three shifted adds), which wrap exactly as the predictor must
// and are already WAV sample bytes. The bytes left at the end of a piece, and every byte on other
// hosts, go through a table of the 256 steps kept as 16-bit two's-complement values.
#include "expander/sound_decoder.h"

#include <array>
#include <bit>
#include <cstring>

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

// Eight 16-bit lanes, and the eight payload bytes they are widened from (GCC and Clang vectors).
typedef std::uint16_t Lanes __attribute__((vector_size(16)));
typedef std::uint8_t EightBytes __attribute__((vector_size(8)));
constexpr std::size_t kLanes = 8;
constexpr bool kVectorPath = std::endian::native == std::endian::little;

// The vectors go by reference only: a vector passed by value would change the calling
// convention where the host has no vector registers (32-bit builds), and the compiler says so.

// The steps of eight bytes: the magnitude squared, negated (two's complement) from 0x80 on.
void LoadSteps(const std::uint8_t* at, Lanes& steps) {
  EightBytes bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  const Lanes wide = __builtin_convertvector(bytes, Lanes);
  const Lanes magnitude = wide & 0x7F;
  const Lanes negative = -(wide >> 7);
  steps = ((magnitude * magnitude) ^ negative) - negative;
}

// Running sums of the lanes: lane i gains lanes i-1, i-2, ..., 0.
void MakeRunningSums(Lanes& steps) {
  const Lanes zero{};
  steps += __builtin_shufflevector(zero, steps, 7, 8, 9, 10, 11, 12, 13, 14);
  steps += __builtin_shufflevector(zero, steps, 6, 7, 8, 9, 10, 11, 12, 13);
  steps += __builtin_shufflevector(zero, steps, 4, 5, 6, 7, 8, 9, 10, 11);
}

// Running sums per channel, the lanes alternating left and right.
void MakeRunningPairSums(Lanes& steps) {
  const Lanes zero{};
  steps += __builtin_shufflevector(zero, steps, 6, 7, 8, 9, 10, 11, 12, 13);
  steps += __builtin_shufflevector(zero, steps, 4, 5, 6, 7, 8, 9, 10, 11);
}

std::uint8_t* PutLanes(std::uint8_t* at, const Lanes& lanes) {
  std::memcpy(at, &lanes, sizeof lanes);
  return at + sizeof lanes;
}

// Decodes the whole groups of eight bytes of a mono piece; returns how many bytes it took.
std::size_t DecodeMonoGroups(std::span<const std::uint8_t> piece, std::uint16_t& predictor,
                             std::uint8_t*& at) {
  Lanes carry = Lanes{} + predictor;
  std::size_t done = 0;
  for (; done + kLanes <= piece.size(); done += kLanes) {
    Lanes samples;
    LoadSteps(piece.data() + done, samples);
    MakeRunningSums(samples);
    samples += carry;
    carry = __builtin_shufflevector(samples, samples, 7, 7, 7, 7, 7, 7, 7, 7);
    at = PutLanes(at, __builtin_shufflevector(samples, samples, 0, 0, 1, 1, 2, 2, 3, 3));
    at = PutLanes(at, __builtin_shufflevector(samples, samples, 4, 4, 5, 5, 6, 6, 7, 7));
  }
  predictor = carry[0];
  return done;
}

// The same for a stereo piece, four pairs to a vector and two vectors at a time, so that the
// second's sums are made while the first waits for the carried predictors.
std::size_t DecodeStereoGroups(std::span<const std::uint8_t> piece, std::uint16_t& left,
                               std::uint16_t& right, std::uint8_t*& at) {
  Lanes carry = {left, right, left, right, left, right, left, right};
  std::size_t done = 0;
  for (; done + 2 * kLanes <= piece.size(); done += 2 * kLanes) {
    Lanes first;
    Lanes second;
    LoadSteps(piece.data() + done, first);
    LoadSteps(piece.data() + done + kLanes, second);
    MakeRunningPairSums(first);
    MakeRunningPairSums(second);
    first += carry;
    second += __builtin_shufflevector(first, first, 6, 7, 6, 7, 6, 7, 6, 7);
    carry = __builtin_shufflevector(second, second, 6, 7, 6, 7, 6, 7, 6, 7);
    at = PutLanes(PutLanes(at, first), second);
  }
  left = carry[0];
  right = carry[1];
  return done;
}

}  // namespace

std::int16_t MonoSeed(std::uint16_t argument) { return FlipTopBit(argument); }

Predictors StereoSeeds(std::uint16_t argument) {
  return {FlipTopBit(argument & 0xFF00u), FlipTopBit((argument & 0x00FFu) << 8)};
}

std::size_t DecodeMonoPiece(std::span<const std::uint8_t> piece, std::int16_t& predictor,
                            std::span<std::uint8_t> out) {
  auto p = static_cast<std::uint16_t>(predictor);
  std::uint8_t* at = out.data();
  if constexpr (kVectorPath) piece = piece.subspan(DecodeMonoGroups(piece, p, at));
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
  if constexpr (kVectorPath) piece = piece.subspan(DecodeStereoGroups(piece, left, right, at));
  for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
    left = static_cast<std::uint16_t>(left + kSteps[piece[i]]);
    right = static_cast<std::uint16_t>(right + kSteps[piece[i + 1]]);
    at = PutSample(PutSample(at, left), right);
  }
  predictors.left = static_cast<std::int16_t>(left);
  predictors.right = static_cast<std::int16_t>(right);
  return static_cast<std::size_t>(at - out.data());
}

}  // namespace morlap
