// The square-law decoders on bytes in memory, held against fixed samples and against the test
// kit's plain reference decoder.
#include "expander/sound_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "testkit/records.h"
#include "testkit/square_law.h"

namespace morlap {
namespace {

using Samples = std::vector<std::int16_t>;

// WAV sample data read back as signed 16-bit little-endian samples.
Samples AsSamples(std::span<const std::uint8_t> bytes) {
  Samples samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return samples;
}

// A whole payload decoded in one piece, as interleaved samples left, right, left, right...
Samples DecodeMono(std::span<const std::uint8_t> payload, std::uint16_t argument) {
  std::vector<std::uint8_t> out(payload.size() * kMonoOutputPerByte);
  std::int16_t predictor = MonoSeed(argument);
  return AsSamples(std::span(out).first(DecodeMonoPiece(payload, predictor, out)));
}

Samples DecodeStereo(std::span<const std::uint8_t> payload, std::uint16_t argument) {
  std::vector<std::uint8_t> out(payload.size() * kStereoOutputPerByte);
  Predictors predictors = StereoSeeds(argument);
  return AsSamples(std::span(out).first(DecodeStereoPiece(payload, predictors, out)));
}

// What the reference decoder makes of a whole payload of a block of `kind`.
Samples Reference(std::uint8_t kind, std::span<const std::uint8_t> payload,
                  std::uint16_t argument) {
  testkit::SoundModel model = testkit::StartSound(kind, argument);
  std::vector<std::uint8_t> out;
  testkit::DecodeInto(model, payload, out);
  return AsSamples(out);
}

// One byte from a given predictor: the predictor it leaves and the sample it writes.
TEST(DecodeMonoPiece, StepsAreSignedSquaresThatWrap) {
  struct Step {
    std::int16_t predictor;
    std::uint8_t byte;
    std::int16_t expected;
  };
  const Step steps[] = {
      {0, 0x00, 0},          {0, 0x80, 0},          {0, 0x01, 1},          {0, 0x81, -1},
      {0, 0x7F, 16129},      {0, 0xFF, -16129},     {100, 0x0A, 200},      {100, 0x8A, 0},
      {32767, 0x01, -32768}, {-32768, 0x81, 32767}, {30000, 0x7F, -19407}, {-30000, 0xFF, 19407},
  };
  for (const Step& step : steps) {
    std::int16_t predictor = step.predictor;
    std::vector<std::uint8_t> out(kMonoOutputPerByte);
    ASSERT_EQ(DecodeMonoPiece(std::span(&step.byte, 1), predictor, out), kMonoOutputPerByte);
    EXPECT_EQ(predictor, step.expected) << step.predictor << " byte " << int{step.byte};
    EXPECT_EQ(AsSamples(out), Samples({step.expected, step.expected}));
  }
}

TEST(Seeds, TopBitOfEachSeedIsFlipped) {
  EXPECT_EQ(MonoSeed(0x8000), 0);
  EXPECT_EQ(MonoSeed(0x0000), -32768);
  EXPECT_EQ(MonoSeed(0xFFFF), 32767);
  const Predictors seeds = StereoSeeds(0x1234);
  EXPECT_EQ(seeds.left, static_cast<std::int16_t>(0x9200));
  EXPECT_EQ(seeds.left, -28160);
  EXPECT_EQ(seeds.right, static_cast<std::int16_t>(0xB400));
  EXPECT_EQ(seeds.right, -19456);
}

TEST(DecodeMonoPiece, EachSampleIsDoubledIntoBothChannels) {
  struct Case {
    std::uint16_t argument;
    std::vector<std::uint8_t> payload;
    Samples expected;
  };
  const Case cases[] = {
      {0x8000, {0x01, 0x02, 0x83}, {1, 1, 5, 5, -4, -4}},
      {0x0000, {0x01}, {-32767, -32767}},
      {0xFFFF, {0x01}, {-32768, -32768}},
      {0x8000, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeMono(c.payload, c.argument), c.expected);
}

TEST(DecodeStereoPiece, PairsStepLeftThenRight) {
  struct Case {
    std::uint16_t argument;
    std::vector<std::uint8_t> payload;
    Samples expected;
  };
  const Case cases[] = {
      {0x1234, {0x02, 0x81}, {-28156, -19457}},
      // The fifth byte forms no pair.
      {0x1234, {0x02, 0x81, 0x03, 0x82, 0x7F}, {-28156, -19457, -28147, -19461}},
      {0x1234, {0x7F}, {}},
      {0x1234, {}, {}},
      // Each channel wraps on its own: -32768 - 16129 and 32512 + 16129.
      {0x00FF, {0xFF, 0x7F}, {16639, -16895}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeStereo(c.payload, c.argument), c.expected);
}

// Pieces decoded one after the other give the samples of the whole payload decoded at once, and
// those of the reference decoder.
TEST(DecodePieces, PredictorsCarryAcrossPiecesOfOnePayload) {
  std::vector<std::uint8_t> payload;
  for (unsigned i = 0; i < 1001; ++i) payload.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  const std::span<const std::uint8_t> bytes(payload);
  std::vector<std::uint8_t> out(payload.size() * kMonoOutputPerByte);

  std::int16_t mono = MonoSeed(0x4321);
  std::size_t written = DecodeMonoPiece(bytes.first(333), mono, out);
  written += DecodeMonoPiece(bytes.subspan(333), mono, std::span(out).subspan(written));
  EXPECT_EQ(written, 4004u);
  EXPECT_EQ(AsSamples(std::span(out).first(written)), DecodeMono(payload, 0x4321));
  EXPECT_EQ(DecodeMono(payload, 0x4321), Reference(testkit::kMonoKind, payload, 0x4321));

  Predictors stereo = StereoSeeds(0x4321);
  written = DecodeStereoPiece(bytes.first(500), stereo, out);
  written += DecodeStereoPiece(bytes.subspan(500), stereo, std::span(out).subspan(written));
  EXPECT_EQ(written, 2000u);
  EXPECT_EQ(AsSamples(std::span(out).first(written)), DecodeStereo(payload, 0x4321));
  EXPECT_EQ(DecodeStereo(payload, 0x4321), Reference(testkit::kStereoKind, payload, 0x4321));
}

TEST(DecodePieces, WriteSixteenBitLittleEndianSamplesLeftThenRight) {
  const std::vector<std::uint8_t> payload = {0x01, 0x02, 0x83};
  std::vector<std::uint8_t> out(payload.size() * kMonoOutputPerByte + 1, 0xAA);
  std::int16_t mono = MonoSeed(0x8000);
  ASSERT_EQ(DecodeMonoPiece(payload, mono, out), 12u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 0, 1, 0, 5, 0, 5, 0, 0xFC, 0xFF, 0xFC, 0xFF, 0xAA}));
  Predictors stereo = StereoSeeds(0x1234);
  const std::vector<std::uint8_t> pair = {0x02, 0x81};
  ASSERT_EQ(DecodeStereoPiece(pair, stereo, out), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4),
            (std::vector<std::uint8_t>{0x04, 0x92, 0xFF, 0xB3}));  // -28156, -19457
}

// Long payloads, cut into pieces at every even length, decode to exactly what the reference
// decoder gives, stepping its predictors byte by byte: the fast paths for whole groups of bytes and
// the loop for the rest must agree on every sample and at every seam.
TEST(DecodePieces, LongPayloadsMatchStepByStep) {
  std::vector<std::uint8_t> payload(203);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : payload) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  for (std::size_t cut = 0; cut <= payload.size(); cut += 2) {
    const std::span<const std::uint8_t> bytes(payload);
    const Samples expected_mono = Reference(testkit::kMonoKind, payload, 0x1357);
    std::vector<std::uint8_t> out(payload.size() * kMonoOutputPerByte);
    std::int16_t mono = MonoSeed(0x1357);
    std::size_t written = DecodeMonoPiece(bytes.first(cut), mono, out);
    written += DecodeMonoPiece(bytes.subspan(cut), mono, std::span(out).subspan(written));
    EXPECT_EQ(AsSamples(std::span(out).first(written)), expected_mono) << "cut " << cut;

    const Samples expected_stereo = Reference(testkit::kStereoKind, payload, 0x9AC3);
    Predictors stereo = StereoSeeds(0x9AC3);
    written = DecodeStereoPiece(bytes.first(cut), stereo, out);
    written += DecodeStereoPiece(bytes.subspan(cut), stereo, std::span(out).subspan(written));
    EXPECT_EQ(AsSamples(std::span(out).first(written)), expected_stereo) << "cut " << cut;
  }
}

}  // namespace
}  // namespace morlap
