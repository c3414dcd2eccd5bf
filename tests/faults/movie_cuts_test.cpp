// The expander on a movie cut short at every offset: the blocks before the cut are expanded in
// full; a header cut short ends the movie with the cut-short warning; an image or sound payload
// cut short is written or decoded as far as it goes, counted, and warned about; a skipped block
// that reaches past the end is no error. The movie itself never changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/records.h"
#include "testkit/square_law.h"
#include "tests/expander/movie_fixture.h"
#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

using morlap_test::AsString;
using morlap_test::Block;
using morlap_test::BlockWithSize;

constexpr const char* kCutShort = "  Warning: block cut short by end of file\n";

struct MovieBlock {
  std::uint16_t id;
  std::uint16_t argument;
  Bytes payload;
  Bytes Encoded() const {
    // The header-only block carries a size that is never skipped.
    return id == 0x1030 ? BlockWithSize(id, 11, argument) : Block(id, argument, payload);
  }
};

const std::vector<MovieBlock> kBlocks = {
    {0x1012, 0, {0xFF, 0xD8, 'a', 'b'}},        {0x1020, 0x8000, {0x01, 0x02, 0x83}},
    {0x1021, 0x1234, {0x02, 0x81, 0x03, 0x82}}, {0x1030, 0, {}},
    {0x1011, 0, {'s', 'k', 'i', 'p'}},          {0x1012, 0, {'c', 'd'}},
};

// What the movie cut to `cut` bytes (the start block included) prints after its "Expanding" line,
// and the files it leaves beside itself.
struct Expected {
  std::string lines;
  Files files;
  Bytes samples;  // as the WAV file holds them, from the plain reference decoder
  unsigned frames = 0;
  unsigned sounds = 0;
};

// Handles one block of which `present` bytes are there; false when the movie ends with it.
bool ExpectBlock(const MovieBlock& block, std::size_t present, Expected& expected) {
  if (present < 8) {
    expected.lines += kCutShort;
    return false;
  }
  const std::size_t size = block.id == 0x1030 ? 0 : block.payload.size();
  const Bytes payload(block.payload.begin(),
                      block.payload.begin() + static_cast<long>(std::min(present - 8, size)));
  const bool cut = present - 8 < size;
  if (block.id == 0x1012) {
    expected.files["M#000" + std::to_string(expected.frames++) + ".jpg"] = AsString(payload);
  } else if (block.id == 0x1020 || block.id == 0x1021) {
    testkit::SoundModel sound =
        testkit::StartSound(static_cast<std::uint8_t>(block.id & 0xFF), block.argument);
    testkit::DecodeInto(sound, payload, expected.samples);
    ++expected.sounds;
  } else if (block.id == 0x1011) {
    expected.lines += "  Warning: Unsupported block type 0x11, skipping 4 bytes\n";
    return !cut;
  }
  if (cut) expected.lines += kCutShort;
  return !cut;
}

Expected ExpectCut(std::size_t cut) {
  Expected expected;
  std::size_t at = 8;
  for (const MovieBlock& block : kBlocks) {
    if (at >= cut) break;
    const std::size_t length = block.Encoded().size();
    if (!ExpectBlock(block, std::min(cut - at, length), expected)) break;
    at += length;
  }
  if (expected.frames > 0) {
    expected.lines += "  " + std::to_string(expected.frames) + " video frame(s) found\n";
  }
  if (expected.sounds > 0) {
    expected.lines += "  " + std::to_string(expected.sounds) + " audio frame(s) found\n";
    const auto header = testkit::WavHeader(expected.samples.size());
    expected.files["M.wav"] =
        AsString(Bytes(header.begin(), header.end())) + AsString(expected.samples);
  }
  return expected;
}

TEST(MovieCuts, AMovieCutShortAnywhereKeepsWhatIsThere) {
  std::vector<Bytes> encoded;
  for (const MovieBlock& block : kBlocks) encoded.push_back(block.Encoded());
  const std::string movie = AsString(morlap_test::Movie(encoded));
  for (std::size_t cut = 0; cut <= movie.size(); ++cut) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.path / "M.ROQ", movie.substr(0, cut));
    const ProgramRun run = testkit::RunProgram(MORLAP_PATH, {"M.ROQ"}, dir.path);
    Expected expected;
    std::string out = "M.ROQ is not a valid ROL/ROQ/RNR file\n";
    if (cut >= 8) {
      expected = ExpectCut(cut);
      out = "Expanding M.ROQ ...\n" + expected.lines;
    }
    expected.files["M.ROQ"] = movie.substr(0, cut);
    SCOPED_TRACE("movie cut to " + std::to_string(cut) + " bytes");
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(Snapshot(dir.path), expected.files);
  }
}

}  // namespace
}  // namespace faults
