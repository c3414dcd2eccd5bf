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

// The RIFF size, 36 bytes more than the data, must fit 32 bits: 2^32 - 1 - 36 bytes of samples
// is the most a sound file may hold, whatever is asked at once or bit by bit.
TEST(WavHasRoomFor, StopsWhereTheRiffSizeWouldPassThirtyTwoBits) {
  EXPECT_EQ(kLargestWavData, 4294967259u);
  const struct {
    std::uint64_t file_size;
    std::uint64_t sample_bytes;
    bool fits;
  } cases[] = {
      {44, 0, true},
      {44, 4294967259ull, true},
      {44, 4294967260ull, false},
      {45, 4294967259ull, false},
      {44 + 4294967256ull, 0, true},
      {44 + 4294967256ull, 3, true},
      {44 + 4294967256ull, 4, false},
      {44 + 4294967259ull, 0, true},
      {44 + 4294967260ull, 0, false},
      {44, 0xFFFFFFFFull * 4, false},  // a mono block of the largest size field
      {44 + 4000, 0xFFFFFFFFFFFFFFF0ull, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WavHasRoomFor(c.file_size, c.sample_bytes), c.fits)
        << c.file_size << " + " << c.sample_bytes;
  }
}

}  // namespace
}  // namespace morlap
