// The test kit's writers and reference decoder against bytes worked out by hand from the formats,
// since every fixture and oracle of the other tests builds on them.
#include "testkit/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/square_law.h"

namespace {

using testkit::Bytes;

TEST(Records, IndexLineIsNameSpaceNumberNewline) {
  EXPECT_EQ(testkit::IndexLine("INTRO.GJD", 1), "INTRO.GJD 1\n");
  EXPECT_EQ(testkit::IndexLine("B", 255), "B 255\n");
}

TEST(Records, DirectoryRecordLaysOutItsFieldsLittleEndian) {
  Bytes out;
  testkit::AppendDirectoryRecord(out, {0x04030201, 0x10, 0x0A0B0C0D, 0x0102, "A.ROQ"});
  const Bytes expected = {0x01, 0x02, 0x03, 0x04, 0x10, 0x00, 0x00, 0x00, 0x0D, 0x0C, 0x0B,
                          0x0A, 0x02, 0x01, 'A',  '.',  'R',  'O',  'Q',  0,    0,    0,
                          0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(out, expected);
}

TEST(Records, DirectoryRecordNameFillsExactlyItsField) {
  Bytes out;
  testkit::AppendDirectoryRecord(out, {0, 0, 0, 1, "EIGHTEEN_CHARS.TXT"});
  testkit::AppendDirectoryRecord(out, {0, 0, 0, 1, "NINETEEN_CHARS.TXTX"});
  ASSERT_EQ(out.size(), 2 * testkit::kDirectoryRecordSize);
  EXPECT_EQ(std::string(out.begin() + 14, out.begin() + 32), "EIGHTEEN_CHARS.TXT");
  EXPECT_EQ(std::string(out.begin() + 46, out.end()), "NINETEEN_CHARS.TXT");
}

TEST(Records, BlockHeaderIsIdSizeArgument) {
  Bytes out;
  testkit::AppendBlockHeader(out, testkit::BlockId(testkit::kStereoKind), 0x11223344, 0xBEEF);
  EXPECT_EQ(out, (Bytes{0x21, 0x10, 0x44, 0x33, 0x22, 0x11, 0xEF, 0xBE}));
}

TEST(Records, WavHeaderIsSixteenBitStereoAt22050) {
  const auto header = testkit::WavHeader(8);
  const Bytes expected = {'R', 'I', 'F',  'F',  44,  0,   0,    0,    'W', 'A', 'V',
                          'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                          2,   0,   0x22, 0x56, 0,   0,   0x88, 0x58, 1,   0,   4,
                          0,   16,  0,    'd',  'a', 't', 'a',  8,    0,   0,   0};
  EXPECT_EQ(Bytes(header.begin(), header.end()), expected);
}

struct SoundCase {
  const char* name;
  std::uint8_t kind;
  std::uint16_t argument;
  Bytes payload;
  std::vector<std::int16_t> samples;  // interleaved left, right
};

// Seeds with the top bit flipped, steps up and down by squares, 16-bit wrap, a stereo payload's
// odd last byte dropped.
const SoundCase kSoundCases[] = {
    {"MonoFromZero", 0x20, 0x8000, {0x01, 0x02, 0x83}, {1, 1, 5, 5, -4, -4}},
    {"MonoFromLowest", 0x20, 0x0000, {0x01}, {-32767, -32767}},
    {"MonoWrapsAround", 0x20, 0xFFFF, {0x01}, {-32768, -32768}},
    {"StereoPairs", 0x21, 0x1234, {0x02, 0x81, 0x03, 0x82, 0x7F}, {-28156, -19457, -28147, -19461}},
    {"StereoLargestSteps", 0x21, 0x8080, {0x7F, 0xFF}, {16129, -16129}},
};

TEST(SquareLaw, ReferenceDecoderFollowsTheCodingRule) {
  for (const SoundCase& sound : kSoundCases) {
    testkit::SoundModel model = testkit::StartSound(sound.kind, sound.argument);
    Bytes out;
    testkit::DecodeInto(model, sound.payload, out);
    Bytes expected;
    for (const std::int16_t sample : sound.samples) {
      testkit::AppendU16(expected, static_cast<std::uint16_t>(sample));
    }
    EXPECT_EQ(out, expected) << sound.name;
    EXPECT_EQ(testkit::SampleBytes(sound.kind, sound.payload.size()), expected.size())
        << sound.name;
  }
}

TEST(SquareLaw, AStereoPayloadSplitIntoPiecesDecodesAsOne) {
  const Bytes payload = {0x10, 0x90, 0x7F, 0x01, 0xFF, 0x80};
  testkit::SoundModel whole = testkit::StartSound(0x21, 0x4321);
  Bytes at_once;
  testkit::DecodeInto(whole, payload, at_once);
  testkit::SoundModel split = testkit::StartSound(0x21, 0x4321);
  Bytes in_pieces;
  testkit::DecodeInto(split, std::span(payload).first(2), in_pieces);
  testkit::DecodeInto(split, std::span(payload).subspan(2), in_pieces);
  EXPECT_EQ(in_pieces, at_once);
}

}  // namespace
