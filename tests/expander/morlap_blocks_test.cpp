// End-to-end runs of Morlap on one movie each: a table of block sequences, each with the lines it
// prints after its "Expanding" line and every file it leaves beside the movie.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testkit/records.h"
#include "testkit/square_law.h"
#include "tests/expander/movie_fixture.h"

namespace morlap_test {
namespace {

using testkit::HostLines;

// Builds each movie in a fresh folder, runs the program on it as a separate process and compares
// what it printed and the files it left. The table's rows all go through one parameterised test
// that allows no other file in the folder. The tests after it use movies too large to spell out:
// they check sizes and single samples worked out by hand, or the whole sound against the reference
// decoder, which shares no code with the program.
constexpr const char* kCutShort = "  Warning: block cut short by end of file\n";

struct BlockCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands.
  const char* name;
  // The blocks after the start block. Some rows are built so that a wrong skip shows: the
  // header-only block that claims 11 bytes stands before an image block of exactly 11 (8 of
  // header, 3 of payload), which would vanish if the size were obeyed. The unsupported block holds
  // a complete image header, which would count as a second frame if its payload were walked.
  std::vector<Bytes> blocks;
  std::string lines;                           // printed after "Expanding M.ROQ ...\n"
  std::map<std::string, std::string> outputs;  // every file written, by name
};

// Samples follow from the square-law rule. In MonoBlock the argument 0x8000 starts the predictor
// at 0; 0x01 adds 1, 0x02 adds 4 to make 5, and 0x83 subtracts 9 to make -4, each written twice.
// In MonoAndStereoShareOneFile each block seeds its predictors anew: argument 0 starts at -32768,
// so 0x01 gives -32767; the stereo block's fifth byte has no partner and is dropped; 0xFFFF starts
// at 32767, and adding 1 wraps to -32768.
const BlockCase kBlockCases[] = {
    {"StartBlockAlone", {}, "", {}},
    {"ImagesNumberedFromZero",
     {Block(0x1012, 0, Text("\xFF\xD8 one")), Block(0x1012, 0, {})},
     "  2 video frame(s) found\n",
     {{"M#0000.jpg", "\xFF\xD8 one"}, {"M#0001.jpg", ""}}},
    {"HeaderOnlyBlockSkipsNothing",
     {BlockWithSize(0x1030, 0, 0), Block(0x1012, 0, Text("xy"))},
     "  1 video frame(s) found\n",
     {{"M#0000.jpg", "xy"}}},
    {"HeaderOnlyBlockSizeIsNotSkipped",
     {BlockWithSize(0x1030, 11, 0), Block(0x1012, 0, Text("abc"))},
     "  1 video frame(s) found\n",
     {{"M#0000.jpg", "abc"}}},
    {"MisplacedStartBlockEndsTheMovie",
     {Block(0x1012, 0, Text("a")), BlockWithSize(0x1184, 0, 0), Block(0x1012, 0, Text("b"))},
     "Warning: Unexpected ID value of 17\n"
     "  Error: Start block in unexpected location, aborting\n"
     "  1 video frame(s) found\n",
     {{"M#0000.jpg", "a"}}},
    {"UnsupportedBlockIsSkipped",
     {Block(0x1001, 0, BlockWithSize(0x1012, 0, 0)), Block(0x1012, 0, Text("z"))},
     "  Warning: Unsupported block type 0x01, skipping 8 bytes\n  1 video frame(s) found\n",
     {{"M#0000.jpg", "z"}}},
    {"UnsupportedBlockPastTheEnd",
     {Block(0x1012, 0, Text("a")), BlockWithSize(0x10AB, 0xFFFFFFFF, 0, Text("tail"))},
     "  Warning: Unsupported block type 0xAB, skipping 4294967295 bytes\n"
     "  1 video frame(s) found\n",
     {{"M#0000.jpg", "a"}}},
    {"WrongHighByteIsReportedAndIgnored",
     {Block(0x2012, 0, Text("hi")), Block(0xFF11, 0, {})},
     "Warning: Unexpected ID value of 32\n"
     "Warning: Unexpected ID value of 255\n"
     "  Warning: Unsupported block type 0x11, skipping 0 bytes\n"
     "  1 video frame(s) found\n",
     {{"M#0000.jpg", "hi"}}},
    {"MonoBlock",
     {Block(0x1020, 0x8000, {0x01, 0x02, 0x83})},
     "  1 audio frame(s) found\n",
     {{"M.wav", AsString(Wav({1, 1, 5, 5, -4, -4}))}}},
    {"MonoAndStereoShareOneFile",
     {Block(0x1020, 0x0000, {0x01}), Block(0x1021, 0x1234, {0x02, 0x81, 0x03, 0x82, 0x7F}),
      Block(0x1020, 0xFFFF, {0x01})},
     "  3 audio frame(s) found\n",
     {{"M.wav", AsString(Wav({-32767, -32767, -28156, -19457, -28147, -19461, -32768, -32768}))}}},
    {"SoundBlocksWithoutSamplesStillCount",
     {Block(0x1020, 0x8000, {}), Block(0x1021, 0x1234, {0x55})},
     "  2 audio frame(s) found\n",
     {{"M.wav", AsString(Wav({}))}}},
    {"VideoLineBeforeAudioLine",
     {Block(0x1020, 0x8000, {0x01}), Block(0x1012, 0, Text("j"))},
     "  1 video frame(s) found\n  1 audio frame(s) found\n",
     {{"M#0000.jpg", "j"}, {"M.wav", AsString(Wav({1, 1}))}}},
    {"ImageCutShortIsWrittenAndCounted",
     {BlockWithSize(0x1012, 10, 0, Text("abcd"))},
     std::string(kCutShort) + "  1 video frame(s) found\n",
     {{"M#0000.jpg", "abcd"}}},
    {"HugeImageOnAShortFile",
     {BlockWithSize(0x1012, 0x80000000, 0, Text("abc"))},
     std::string(kCutShort) + "  1 video frame(s) found\n",
     {{"M#0000.jpg", "abc"}}},
    {"HeaderCutShort",
     {Block(0x1012, 0, Text("a")), {0x12, 0x10, 0x05}},
     std::string(kCutShort) + "  1 video frame(s) found\n",
     {{"M#0000.jpg", "a"}}},
    {"SoundCutShortKeepsTheBytesThatAreThere",
     {BlockWithSize(0x1021, 10, 0x1234, {0x02, 0x81, 0x03})},
     std::string(kCutShort) + "  1 audio frame(s) found\n",
     {{"M.wav", AsString(Wav({-28156, -19457}))}}},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

class BlockSequence : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockSequence, PrintsItsLinesAndWritesItsFiles) {
  const BlockCase& c = GetParam();
  testkit::TempDir dir;
  const Bytes movie = Movie(c.blocks);
  testkit::WriteFile(dir.path / "M.ROQ", movie);
  const testkit::ProgramRun run = RunMorlap({"M.ROQ"}, dir.path);
  // The status is 0 for every row, also where the movie is cut short or a misplaced start block
  // ends it.
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, HostLines("Expanding M.ROQ ...\n" + c.lines));
  std::map<std::string, std::string> expected = c.outputs;
  // The movie belongs to the expected files, so the comparison also fails if the run changed or
  // removed it.
  expected["M.ROQ"] = AsString(movie);
  EXPECT_EQ(FilesBelow(dir.path), expected);
}

INSTANTIATE_TEST_SUITE_P(Morlap, BlockSequence, testing::ValuesIn(kBlockCases),
                         [](const testing::TestParamInfo<BlockCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

std::uint32_t ReadU32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The step through unsigned char matters where char is signed: a byte such as 0xC4 would
    // otherwise widen to 0xFFFFFFC4 and spoil the higher bytes.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  }
  return value;
}

// The interleaved samples the reference decoder makes of a whole payload of a block of `kind`.
std::vector<std::int16_t> ReferenceSamples(std::uint8_t kind, const Bytes& payload,
                                           std::uint16_t argument) {
  // Takes the payload as one piece, so the result does not depend on how the program splits its
  // reads.
  testkit::SoundModel model = testkit::StartSound(kind, argument);
  Bytes bytes;
  testkit::DecodeInto(model, payload, bytes);
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The same 16 bits read as signed: 0x9204 becomes -28156.
    samples.push_back(static_cast<std::int16_t>(testkit::ReadU16(bytes, i)));
  }
  return samples;
}

TEST(MorlapSound, OneMonoBlockOfAThousandBytes) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.path / "INTRO.ROQ", Movie({Block(0x1020, 0x8000, Bytes(1000, 0x01))}));
  const testkit::ProgramRun run = RunMorlap({"INTRO.ROQ"}, dir.path);
  EXPECT_EQ(run.out, HostLines("Expanding INTRO.ROQ ...\n  1 audio frame(s) found\n"));
  const std::string wav = testkit::ReadFile(dir.path / "INTRO.wav");
  // Each mono byte gives 4 sample bytes, so 1000 bytes give 4000, plus the 44 of the header. It is
  // an ASSERT because the reads below index into the text without a check of their own.
  ASSERT_EQ(wav.size(), 4044u);
  EXPECT_EQ(ReadU32(wav, 4), 4036u);
  EXPECT_EQ(ReadU32(wav, 40), 4000u);
  // The predictor climbs by 1 per byte: sample n (from 1) is n on both channels.
  EXPECT_EQ(wav.substr(44 + 999 * 4), AsString({0xE8, 0x03, 0xE8, 0x03}));
}

// Payloads larger than one read piece go through whole: the frame byte for byte, the sound
// decoded with its predictors carried from piece to piece.
TEST(MorlapSound, PayloadsLargerThanAReadPiece) {
  // A fixed seed gives the same payload on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // The odd length leaves the stereo block one byte without a partner: it yields 300000 pairs and
  // drops the last byte, while the mono block uses all 600001.
  Bytes payload(600001);
  for (std::uint8_t& byte : payload) byte = static_cast<std::uint8_t>(random());
  testkit::TempDir dir;
  testkit::WriteFile(dir.path / "BIG.RNR",
                     Movie({Block(0x1012, 0, payload), Block(0x1021, 0xA5C3, payload),
                            Block(0x1020, 0x0102, payload)}));
  const testkit::ProgramRun run = RunMorlap({"BIG.RNR"}, dir.path);
  EXPECT_EQ(
      run.out,
      HostLines("Expanding BIG.RNR ...\n  1 video frame(s) found\n  2 audio frame(s) found\n"));
  EXPECT_EQ(testkit::ReadFile(dir.path / "BIG#0000.jpg"), AsString(payload));
  // One decoder run per block, since each block starts from its own argument; the results are
  // joined in the order of the blocks, as both go into one WAV file.
  std::vector<std::int16_t> samples = ReferenceSamples(testkit::kStereoKind, payload, 0xA5C3);
  const std::vector<std::int16_t> mono = ReferenceSamples(testkit::kMonoKind, payload, 0x0102);
  samples.insert(samples.end(), mono.begin(), mono.end());
  EXPECT_EQ(testkit::ReadFile(dir.path / "BIG.wav"), AsString(Wav(samples)));
}

TEST(MorlapFrames, TheTenThousandAndFirstFrameHasFiveDigits) {
  // Numbers start at 0, so 10001 images end at 10000, the first number that outgrows the
  // four-digit padding. The payloads are empty, and each still makes a file.
  std::vector<Bytes> blocks(10001, Block(0x1012, 0, {}));
  testkit::TempDir dir;
  testkit::WriteFile(dir.path / "M.ROL", Movie(blocks));
  const testkit::ProgramRun run = RunMorlap({"M.ROL"}, dir.path);
  EXPECT_EQ(run.out, HostLines("Expanding M.ROL ...\n  10001 video frame(s) found\n"));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "M#9999.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "M#10000.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "M#10001.jpg"));
}

}  // namespace
}  // namespace morlap_test
