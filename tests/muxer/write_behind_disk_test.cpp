// The muxer on the real disk, its full buffers written behind where the host can (io_uring on
// Linux) and at once: the same file either way, with frames, sound pieces, headers and the
// clusters' size fields across the buffers' edges.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "expander/movie_matches.h"
#include "muxer/mkv_writer.h"
#include "muxer/mux_movie.h"
#include "platform/file.h"
#include "testkit/run_program.h"
#include "tests/muxer/mkv_fixture.h"
#include "tests/muxer/writer_fixture.h"

namespace {

using mkv_test::Block;
using mkv_test::Bytes;

// The movie's file written by the muxer into `name` beside it.
std::string Mux(const std::filesystem::path& movie, const std::string& name, bool write_behind) {
  platform::File movie_file;
  EXPECT_TRUE(morlap::OpenMovie(movie.string(), movie_file));
  const morlap_mkv::MovieScan scan = morlap_mkv::ScanMovie(movie_file);
  EXPECT_FALSE(scan.refusal.has_value());
  const std::filesystem::path out_path = movie.parent_path() / name;
  platform::File out;
  EXPECT_EQ(platform::CreateNew(out_path.string(), out), platform::CreateStatus::kCreated);
  const morlap_mkv::MuxSettings settings{15, "test", nullptr, write_behind};
  const morlap_mkv::MuxResult result = morlap_mkv::MuxMovie(movie_file, scan, out, settings);
  EXPECT_FALSE(result.stopped);
  platform::Close(out);
  return testkit::ReadFile(out_path);
}

TEST(WriteBehind, WritesTheSameFileAsWritingAtOnce) {
  testkit::TempDir dir;
  std::vector<Bytes> blocks;
  std::string frames;
  // Frames from a few bytes to past the buffer's size, each followed by a sound block, so that
  // clusters (a second of sound each) straddle the buffers' edges at many places.
  const std::size_t frame_sizes[] = {40, 5000, 70000, 300001, 1500007, 90, 700003};
  for (std::size_t i = 0; i < 60; ++i) {
    Bytes jpeg = mkv_test::Jpeg(64, 48, static_cast<std::uint8_t>(i));
    jpeg.resize(std::max(jpeg.size(), frame_sizes[i % std::size(frame_sizes)]),
                static_cast<std::uint8_t>(i * 7));
    blocks.push_back(Block(0x12, 0, jpeg));
    frames.append(jpeg.begin(), jpeg.end());
    blocks.push_back(mkv_test::StereoSound(11025 + i * 97, 0x8080, static_cast<std::uint8_t>(i)));
  }
  const std::filesystem::path movie = dir.path / "M.ROQ";
  { std::ofstream(movie, std::ios::binary) << mkv_test::Movie(blocks); }
  const std::string behind = Mux(movie, "behind.mkv", true);
  const std::string at_once = Mux(movie, "at-once.mkv", false);
  ASSERT_GT(behind.size(), 8 * morlap_mkv::kWriteBufferBytes);
  EXPECT_TRUE(behind == at_once) << "the files differ";
  const mkv_test::MkvFile file = mkv_test::ReadMkv(behind);
  ASSERT_TRUE(file.parsed) << file.error;
  EXPECT_TRUE(mkv_test::TrackBytes(file, 1) == frames);
  EXPECT_GT(file.clusters.size(), 25u);
}

// The writer itself, payloads put in pieces that cross the buffer's edges, and a cluster each
// second: the same file written behind as written at once.
std::string WriteDirectly(const std::filesystem::path& path, bool write_behind) {
  platform::File out;
  EXPECT_EQ(platform::CreateNew(path.string(), out), platform::CreateStatus::kCreated);
  mkv_test::WritePiecesAcrossTheBuffersEdges(out, write_behind);
  platform::Close(out);
  return testkit::ReadFile(path);
}

TEST(WriteBehind, TheWriterPutsPiecesAcrossItsBuffersEdgesInPlace) {
  testkit::TempDir dir;
  const std::string behind = WriteDirectly(dir.path / "behind.mkv", true);
  const std::string at_once = WriteDirectly(dir.path / "at-once.mkv", false);
  EXPECT_TRUE(behind == at_once) << "the files differ";
  const mkv_test::MkvFile file = mkv_test::ReadMkv(at_once);
  ASSERT_TRUE(file.parsed) << file.error;
  EXPECT_EQ(file.blocks.size(), 40u);
  EXPECT_GE(file.clusters.size(), 10u);
}

}  // namespace
