// The WAV file's fixed header and its size fields.
#include "expander/sound.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace morlap {
namespace {

TEST(WavHeaderTemplate, HoldsTheFixedFormatAndZeroSizes) {
  const std::array<std::uint8_t, 44> expected = {
      'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x22, 0x56, 0,   0,   0x88, 0x58,
      1,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  EXPECT_EQ(WavHeaderTemplate(), expected);
}

TEST(WavSizeField, LittleEndianThirtyTwoBits) {
  EXPECT_EQ(WavSizeField(4036), (std::array<std::uint8_t, 4>{0xC4, 0x0F, 0, 0}));
  EXPECT_EQ(WavSizeField(0x12345678), (std::array<std::uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(WavSizeField(0x100000005), (std::array<std::uint8_t, 4>{5, 0, 0, 0}));
}

}  // namespace
}  // namespace morlap
