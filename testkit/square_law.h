// A plain reference decoder of the movies' square-law sound, written from the coding rule alone
// so that checks of the expander's output do not take the expander's word for it. Each payload
// byte is one step of a 16-bit predictor: a byte b below 0x80 adds b * b, from 0x80 on it
// subtracts (b - 0x80) squared, modulo 65536. A mono block starts its predictor at the argument
// with the top bit flipped and yields each sample on both channels; a stereo block takes its
// bytes in left, right pairs, the argument's high byte seeding the left predictor and its low byte
// the right one (each as the high byte of a 16-bit value, top bit flipped). The samples leave as
// 16-bit little-endian left, right pairs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace testkit {

// The predictors of one sound block.
struct SoundModel {
  bool stereo = false;
  std::uint16_t left = 0;
  std::uint16_t right = 0;
};

// The predictors of a block of `kind` (mono 0x20 or stereo 0x21) seeded from its argument.
SoundModel StartSound(std::uint8_t kind, std::uint16_t argument);

// Appends the sample bytes of `piece` to `out`. Stereo pieces are taken in pairs; only the last
// piece of a payload may be odd, and its last byte then yields nothing.
void DecodeInto(SoundModel& model, std::span<const std::uint8_t> piece,
                std::vector<std::uint8_t>& out);

// Sample bytes a payload of `size` bytes yields.
std::uint64_t SampleBytes(std::uint8_t kind, std::uint64_t size);

}  // namespace testkit
