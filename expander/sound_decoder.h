// The square-law sound code: every payload byte is one signed step from the previous sample of
// its channel. A byte b below 0x80 adds b * b; from 0x80 on it subtracts (b - 0x80) squared.
// Predictors are signed 16-bit values and all arithmetic wraps modulo 65536, without clamping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace morlap {

// The two channel predictors of a block; a mono block uses `left` only.
struct Predictors {
  std::int16_t left = 0;
  std::int16_t right = 0;
};

// A mono block starts from its argument with the top bit flipped.
std::int16_t MonoSeed(std::uint16_t argument);
// A stereo block seeds the left channel from the argument's high byte and the right from its low
// byte, each taken as the high byte of a predictor with the top bit flipped.
Predictors StereoSeeds(std::uint16_t argument);

// Bytes of WAV sample data that one payload byte yields: a mono byte gives a whole frame (the
// same 16-bit sample left and right), a stereo byte half of one.
constexpr std::size_t kMonoOutputPerByte = 4;
constexpr std::size_t kStereoOutputPerByte = 2;

// Decode a piece of a payload straight into WAV sample data (16-bit little-endian samples, left
// then right) at the start of `out`, which must hold the piece's size times the output per byte,
// and return the number of bytes written. The predictors carry on from piece to piece. A stereo
// piece takes its bytes in pairs, the first stepping the left predictor and the second the right;
// an odd last byte forms no pair and yields nothing, so pieces must be cut at even offsets.
std::size_t DecodeMonoPiece(std::span<const std::uint8_t> piece, std::int16_t& predictor,
                            std::span<std::uint8_t> out);
std::size_t DecodeStereoPiece(std::span<const std::uint8_t> piece, Predictors& predictors,
                              std::span<std::uint8_t> out);

}  // namespace morlap
