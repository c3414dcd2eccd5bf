// Checks that the square-law sound encoder tracks its target signal closely once the expander
// decodes it again.
#include "sample_cd/square_law_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "sample_cd/tone.h"
#include "tests/sample_cd/expander_decode.h"

namespace sample_cd {
namespace {

// Largest error the encoder may leave on the smooth test sweeps: half the gap between
// neighbouring squares near the largest step needed (about 4000 per sample at 1760 Hz).
constexpr int kSmoothTolerance = 70;

int MaxError(const std::vector<std::int16_t>& target, const std::vector<std::int16_t>& decoded,
             std::size_t stride, std::size_t first) {
  int worst = 0;
  for (std::size_t i = 0; i < target.size(); ++i) {
    worst = std::max(worst, std::abs(target[i] - decoded[i * stride + first]));
  }
  return worst;
}

TEST(SquareLawEncoder, MonoSweepDecodesCloseToTarget) {
  const std::vector<std::int16_t> target = SineSweep(220.0, 1760.0, 22050, 8000.0);
  const EncodedBlock block = EncodeMonoBlock(target);
  ASSERT_EQ(block.payload.size(), target.size());
  const std::vector<std::int16_t> decoded = DecodeMono(block);
  ASSERT_EQ(decoded.size(), target.size());
  EXPECT_EQ(decoded.front(), target.front());
  EXPECT_LE(MaxError(target, decoded, 1, 0), kSmoothTolerance);
}

TEST(SquareLawEncoder, MonoSeedIsExactForAnyStart) {
  const std::vector<std::int16_t> target = {-12345, -12000, -11000};
  const EncodedBlock block = EncodeMonoBlock(target);
  EXPECT_EQ(block.argument, static_cast<std::uint16_t>(-12345) ^ 0x8000);
  EXPECT_EQ(DecodeMono(block).front(), -12345);
}

TEST(SquareLawEncoder, StereoChannelsAreTrackedSeparately) {
  const std::vector<std::int16_t> left = SineSweep(220.0, 1760.0, 4410, 8000.0);
  std::vector<std::int16_t> right = SineSweep(1760.0, 220.0, 4410, 8000.0);
  right[0] = 5000;  // a start far from zero exercises the coarse seed
  const EncodedBlock block = EncodeStereoBlock(left, right);
  ASSERT_EQ(block.payload.size(), 2 * left.size());
  EXPECT_EQ(block.argument & 0xFF, ((5000 + 128) >> 8) ^ 0x80);
  const std::vector<std::int16_t> decoded = DecodeStereo(block);
  ASSERT_EQ(decoded.size(), 2 * left.size());
  EXPECT_LE(MaxError(left, decoded, 2, 0), kSmoothTolerance);
  EXPECT_LE(MaxError(right, decoded, 2, 1), kSmoothTolerance);
}

// A full-scale square wave needs the largest steps; none of them may wrap the predictor.
TEST(SquareLawEncoder, FullScaleJumpsNeverWrap) {
  std::vector<std::int16_t> target;
  for (int i = 0; i < 400; ++i) target.push_back(i / 50 % 2 == 0 ? 32767 : -32768);
  const std::vector<std::int16_t> decoded = DecodeMono(EncodeMonoBlock(target));
  for (std::size_t i = 1; i < target.size(); ++i) {
    const int before = std::abs(target[i] - decoded[i - 1]);
    EXPECT_LE(std::abs(target[i] - decoded[i]), std::max(before, 127)) << "sample " << i;
  }
  EXPECT_GT(decoded[49], 32767 - 128);
  EXPECT_LT(decoded[99], -32768 + 128);
}

TEST(SquareLawEncoder, EmptyAndMismatchedInput) {
  EXPECT_TRUE(EncodeMonoBlock({}).payload.empty());
  EXPECT_TRUE(EncodeStereoBlock({}, {}).payload.empty());
  const std::vector<std::int16_t> one = {1};
  EXPECT_THROW(EncodeStereoBlock(one, {}), std::invalid_argument);
}

}  // namespace
}  // namespace sample_cd
