// The block header layout, and the block walk called in-process on a movie in a temporary folder.
#include "expander/block_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "expander/block_header.h"
#include "expander/movie_matches.h"
#include "tests/expander/movie_fixture.h"

namespace morlap {
namespace {

using morlap_test::Block;
using morlap_test::BlockWithSize;
using morlap_test::Bytes;
using morlap_test::Movie;
using morlap_test::Text;

// Checks the header parser on eight fixed bytes, then runs the block walk inside the test process
// on small movies. The walk tests share one order of calls: open the movie, check its start block,
// which moves the position to 8, and only then expand from there. Console text goes into a string,
// and the files written beside the movie are read back.
TEST(ParseBlockHeader, ReadsLittleEndianFields) {
  const std::array<std::uint8_t, 8> bytes = {0x12, 0x10, 0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB};
  const BlockHeader header = ParseBlockHeader(bytes);
  EXPECT_EQ(header.kind, 0x12);
  EXPECT_EQ(header.id_high, 0x10);
  EXPECT_EQ(header.size, 0x12345678u);
  EXPECT_EQ(header.argument, 0xABCD);
}

TEST(ExpandMovie, WalksFromOffsetEightAndLeavesTheMovieOpen) {
  testkit::TempDir dir;
  const std::string path = (dir.path / "M.ROQ").string();
  testkit::WriteFile(path, Movie({Block(0x1012, 0, Text("jpeg")), Block(0x1030, 0, Bytes{}),
                                  Block(0x1020, 0x8000, {0x01})}));
  MovieFile movie_file;
  ASSERT_TRUE(OpenMovie(path, movie_file));
  ASSERT_TRUE(HasStartBlock(movie_file));
  // ExpandMovie gets the file at this position, just past the start block's 8-byte header.
  EXPECT_EQ(platform::Position(movie_file), 8u);

  std::string out;
  platform::Console console{&out};
  StreamBuffers buffers;
  ExpandMovie(path, movie_file, console, buffers);
  EXPECT_EQ(out, testkit::HostLines("  1 video frame(s) found\n  1 audio frame(s) found\n"));
  // The caller still owns the open file after the walk.
  EXPECT_TRUE(movie_file.is_open());
  EXPECT_EQ(testkit::ReadFile(dir.path / "M#0000.jpg"), "jpeg");
  // The argument 0x8000 with its top bit flipped starts the predictor at 0, and the byte 0x01 adds
  // 1, so the single mono sample is 1 on both channels.
  EXPECT_EQ(testkit::ReadFile(dir.path / "M.wav"), morlap_test::AsString(morlap_test::Wav({1, 1})));
}

// Alone, with no writers, a last sound block that the end of the movie cuts short still gives the
// samples of the bytes that are there.
TEST(ExpandMovie, AloneASoundBlockCutShortKeepsTheBytesThatAreThere) {
  testkit::TempDir dir;
  const std::string path = (dir.path / "M.ROQ").string();
  // The header claims 10 payload bytes but only 3 follow.
  testkit::WriteFile(path, Movie({BlockWithSize(0x1021, 10, 0x1234, {0x02, 0x81, 0x03})}));
  MovieFile movie_file;
  ASSERT_TRUE(OpenMovie(path, movie_file));
  ASSERT_TRUE(HasStartBlock(movie_file));

  std::string out;
  platform::Console console{&out};
  StreamBuffers buffers(false);
  ExpandMovie(path, movie_file, console, buffers, nullptr);
  EXPECT_EQ(out, testkit::HostLines(
                     "  Warning: block cut short by end of file\n  1 audio frame(s) found\n"));
  // The argument 0x1234 seeds left with 0x9200 and right with 0xB400. Byte 0x02 adds 4 to the
  // left, giving 0x9204 or -28156; 0x81 takes 1 from the right, giving 0xB3FF or -19457. The third
  // byte has no partner and yields nothing.
  EXPECT_EQ(testkit::ReadFile(dir.path / "M.wav"),
            morlap_test::AsString(morlap_test::Wav({-28156, -19457})));
}

}  // namespace
}  // namespace morlap
