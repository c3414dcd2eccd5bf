// The square-law sound code: every payload byte is one signed step from the previous sample of
// its channel. A byte b below 0x80 adds b * b; from 0x80 on it subtracts (b - 0x80) squared.
// Predictors are signed 16-bit values and all arithmetic wraps modulo 65536, without clamping.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace morlap {

// The two channel predictors of a block; a mono block uses `left` only.
struct Predictors {
  std::int16_t left = 0;
  std::int16_t right = 0;
};

// The predictor after applying the step of `byte`.
std::int16_t StepPredictor(std::int16_t predictor, std::uint8_t byte);

// A mono block starts from its argument with the top bit flipped.
std::int16_t MonoSeed(std::uint16_t argument);
// A stereo block seeds the left channel from the argument's high byte and the right from its low
// byte, each taken as the high byte of a predictor with the top bit flipped.
Predictors StereoSeeds(std::uint16_t argument);

// Appends one frame (left, right) per byte, the same sample on both channels, to `samples`.
void DecodeMonoPiece(std::span<const std::uint8_t> piece, std::int16_t& predictor,
                     std::vector<std::int16_t>& samples);
// Appends one frame (left, right) per pair of bytes, the first stepping the left predictor and the
// second the right; an odd last byte forms no pair and yields nothing. Pieces of one payload
// must be cut at even offsets.
void DecodeStereoPiece(std::span<const std::uint8_t> piece, Predictors& predictors,
                       std::vector<std::int16_t>& samples);

// A whole payload as interleaved samples left, right, left, right...
std::vector<std::int16_t> DecodeMonoPayload(std::span<const std::uint8_t> payload,
                                            std::uint16_t argument);
std::vector<std::int16_t> DecodeStereoPayload(std::span<const std::uint8_t> payload,
                                              std::uint16_t argument);

}  // namespace morlap
