// The muxer on the in-memory host: the EBML encoding, the timing rule on interleaved,
// uninterleaved and silent movies, the file's structure as an independent reader sees it, the
// hostile movies, the fate of existing outputs and failed writes, and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "muxer/command_line.h"
#include "muxer/ebml.h"
#include "muxer/frame_timing.h"
#include "muxer/mkv_writer.h"
#include "muxer/morlap_mkv.h"
#include "muxer/movie_walk.h"
#include "muxer/mux_movie.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/memory_host.h"
#include "testkit/square_law.h"
#include "tests/muxer/mkv_fixture.h"
#include "tests/muxer/writer_fixture.h"

namespace {

namespace memory = platform::memory;
using mkv_test::Block;
using mkv_test::Bytes;
using mkv_test::Jpeg;
using mkv_test::Movie;
using mkv_test::StereoSound;

struct RunResult {
  int status = 0;
  std::string out;
  std::string errors;
};

// Runs the muxer in /out, which holds the files given.
RunResult RunIn(std::vector<std::string> args,
                const std::vector<std::pair<std::string, std::string>>& files) {
  memory::Reset();
  memory::AddFolder("/out");
  memory::SetCurrentFolder("/out");
  for (const auto& [path, bytes] : files) memory::AddFile(path, bytes);
  std::vector<std::string_view> views(args.begin(), args.end());
  platform::Console console;
  RunResult result;
  result.status = morlap_mkv::RunMorlapMkv(views, console);
  result.out = memory::ConsoleText();
  result.errors = memory::ErrorStreamText();
  EXPECT_EQ(memory::OpenFileCount(), 0u);
  return result;
}

mkv_test::MkvFile Written(std::string_view path) {
  const mkv_test::MkvFile file = mkv_test::ReadMkv(memory::FileBytes(path));
  EXPECT_TRUE(file.parsed) << path << ": " << file.error;
  return file;
}

// Only the movies and the finished files: no temporary file is ever left.
void ExpectOnly(const std::vector<std::string>& names) {
  std::vector<std::string> found;
  for (const auto& [path, entry] : memory::Snapshot("/out")) found.push_back(path);
  EXPECT_EQ(found, names);
}

Bytes Image(std::uint8_t tag) { return Block(0x12, 0, Jpeg(160, 120, tag)); }

TEST(Ebml, SizesTakeTheFewestBytesAndNeverTheReservedValue) {
  const struct {
    std::uint64_t size;
    Bytes bytes;
  } kCases[] = {
      {0, {0x80}},
      {126, {0xFE}},
      {127, {0x40, 0x7F}},  // 0xFF would mean "unknown"
      {16382, {0x7F, 0xFE}},
      {16383, {0x20, 0x3F, 0xFF}},
      {(std::uint64_t{1} << 49) - 2, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {(std::uint64_t{1} << 49) - 1, {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : kCases) {
    Bytes out;
    morlap_mkv::AppendSize(out, c.size);
    EXPECT_EQ(out, c.bytes) << c.size;
  }
  const auto fixed = morlap_mkv::FixedSize(0x0102030405);
  EXPECT_EQ(Bytes(fixed.begin(), fixed.end()), (Bytes{0x01, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05}));
  Bytes element;
  morlap_mkv::AppendUnsigned(element, 0x2AD7B1, 1000000);
  EXPECT_EQ(element, (Bytes{0x2A, 0xD7, 0xB1, 0x83, 0x0F, 0x42, 0x40}));
  const auto one = morlap_mkv::FloatBytes(1.0);
  EXPECT_EQ(Bytes(one.begin(), one.end()), (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
}

TEST(Ebml, JpegFrameSizeComesFromTheFrameHeader) {
  const Bytes jpeg = Jpeg(640, 480);
  const auto size = morlap_mkv::JpegFrameSize(jpeg);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 640u);
  EXPECT_EQ(size->height, 480u);
  const Bytes cases[] = {
      {},
      {0xFF, 0xD8},
      {0x89, 'P', 'N', 'G'},
      {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02},                    // a scan before any frame header
      {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x00},              // a segment past the end
      {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0, 0, 0, 0},  // a frame of no pixels
  };
  for (const Bytes& bytes : cases) EXPECT_FALSE(morlap_mkv::JpegFrameSize(bytes));
}

// Each case: the movie's blocks, the fps, the frame times and the duration in milliseconds.
struct TimingCase {
  std::string_view name;
  std::vector<Bytes> blocks;
  std::vector<std::string> options;
  std::vector<std::uint64_t> frames_ms;
  double duration_ms;
};

TEST(Timing, FramesFollowTheSoundOrTheFrameRate) {
  const TimingCase kCases[] = {
      // At the sound's position; two frames with no sound between spread to the next position;
      // the last after the sound lasts as long as the one before.
      {"interleaved",
       {StereoSound(2205), Image(0), StereoSound(2205), Image(1), Image(2), StereoSound(4410),
        Image(3)},
       {},
       {100, 200, 300, 400},
       500},
      // Frames before the first sound spread up to it; those after the last keep the spacing.
      {"interleaved with runs at both ends",
       {Image(0), Image(1), StereoSound(2205), Image(2), StereoSound(2205), Image(3), Image(4),
        Image(5)},
       {},
       {0, 50, 100, 200, 300, 400},
       500},
      // A mono block counts a sample per byte.
      {"mono",
       {Block(0x20, 0x8000, Bytes(2205, 1)), Image(0), Block(0x20, 0x8000, Bytes(4410, 1)),
        Image(1)},
       {},
       {100, 300},
       500},
      {"sound before every frame",
       {StereoSound(22050), Image(0), Image(1), Image(2), Image(3)},
       {},
       {0, 250, 500, 750},
       1000},
      {"sound after every frame", {Image(0), Image(1), StereoSound(11025)}, {}, {0, 250}, 500},
      {"silent at the default rate", {Image(0), Image(1), Image(2)}, {}, {0, 67, 133}, 200},
      {"silent at --fps",
       {Image(0), Image(1), Image(2), Image(3)},
       {"--fps", "10"},
       {0, 100, 200, 300},
       400},
      // Sound longer than the frames: the duration covers it.
      {"sound outlasts the frames",
       {StereoSound(2205), Image(0), StereoSound(2205), Image(1), StereoSound(22050)},
       {},
       {100, 200},
       1200},
  };
  for (const TimingCase& c : kCases) {
    std::vector<std::string> args = c.options;
    args.push_back("M.ROQ");
    const RunResult run = RunIn(args, {{"/out/M.ROQ", Movie(c.blocks)}});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.errors;
    SCOPED_TRACE(c.name);
    const mkv_test::MkvFile file = Written("/out/M.mkv");
    EXPECT_EQ(mkv_test::TrackTimes(file, 1), c.frames_ms) << c.name;
    EXPECT_EQ(file.duration, c.duration_ms) << c.name;
    EXPECT_EQ(file.timestamp_scale, 1000000u) << c.name;
    EXPECT_GT(file.cue_points, 0u) << c.name;
  }
}

// The clock's arithmetic stays exact where products pass 64 bits: the largest sound a movie can
// have (what a WAV file can state), over few frames.
TEST(Timing, LongSoundKeepsExactTimes) {
  morlap_mkv::FrameClock clock = morlap_mkv::StartClock({3, 1000000000, false}, 15);
  EXPECT_EQ(morlap_mkv::NextFrameTime(clock), 0u);
  EXPECT_EQ(morlap_mkv::NextFrameTime(clock), 15117157974300u);
  EXPECT_EQ(morlap_mkv::NextFrameTime(clock), 30234315948601u);
  EXPECT_EQ(morlap_mkv::MovieDuration(clock), 45351473922902u);
  clock = morlap_mkv::StartClock({2, 1000000000, true}, 15);
  morlap_mkv::OpenRun(clock, 999999999, {2, 1});
  EXPECT_EQ(morlap_mkv::NextFrameTime(clock), morlap_mkv::SampleTime(999999999));
  EXPECT_EQ(morlap_mkv::NextFrameTime(clock), 45351473900226u);  // half a sample on
}

// The frames are the image payloads as they are, the sound the square-law samples of the
// reference decoder, in the order of the movie.
TEST(Tracks, HoldThePayloadsAndTheDecodedSamples) {
  std::vector<Bytes> blocks;
  std::string frames;
  std::vector<std::uint8_t> samples;
  for (std::uint8_t i = 0; i < 6; ++i) {
    Bytes sound(5000 +
                std::size_t{i} * 3);  // odd stereo payloads too: the last byte yields nothing
    for (std::size_t j = 0; j < sound.size(); ++j) sound[j] = static_cast<std::uint8_t>(j * 31 + i);
    const std::uint8_t kind = i % 2 == 0 ? 0x21 : 0x20;
    blocks.push_back(Block(kind, static_cast<std::uint16_t>(0x1234 * i), sound));
    testkit::SoundModel model = testkit::StartSound(kind, static_cast<std::uint16_t>(0x1234 * i));
    testkit::DecodeInto(model, sound, samples);
    const Bytes jpeg = Jpeg(32, 16, i);
    blocks.push_back(Block(0x12, 0, jpeg));
    frames.append(jpeg.begin(), jpeg.end());
    blocks.push_back(Block(0x30, 0, {}));
  }
  const RunResult run = RunIn({"M.ROQ"}, {{"/out/M.ROQ", Movie(blocks)}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const mkv_test::MkvFile file = Written("/out/M.mkv");
  EXPECT_EQ(mkv_test::TrackBytes(file, 1), frames);
  EXPECT_EQ(mkv_test::TrackBytes(file, 2), std::string(samples.begin(), samples.end()));
  EXPECT_EQ(file.codecs, (std::vector<std::string>{"V_MJPEG", "A_PCM/INT/LIT"}));
  EXPECT_EQ(file.width, 32u);
  EXPECT_EQ(file.height, 16u);
  for (const mkv_test::MkvBlock& block : file.blocks) EXPECT_TRUE(block.key);
  EXPECT_TRUE(run.out.starts_with("M.mkv: 6 frame(s), ")) << run.out;
  EXPECT_NE(run.out.find(", sound "), std::string::npos) << run.out;
}

// Payloads larger than the window the movie is read through, and headers and sound pieces that
// straddle its edges at several alignments: the tracks hold the same bytes and samples.
TEST(Tracks, PayloadsAndHeadersAcrossTheReadWindow) {
  constexpr std::size_t kWindow = morlap_mkv::kPassWindowBytes;
  std::vector<Bytes> blocks;
  std::string frames;
  std::vector<std::uint8_t> samples;
  std::uint8_t tag = 0;
  for (const std::size_t shift : {0UL, 1UL, 3UL, 5UL, 7UL, 2049UL, 4095UL}) {
    Bytes sound(kWindow - 8 + shift);
    for (std::size_t j = 0; j < sound.size(); ++j)
      sound[j] = static_cast<std::uint8_t>(j * 7 + shift);
    const std::uint8_t kind = shift % 2 == 0 ? 0x21 : 0x20;
    blocks.push_back(Block(kind, 0x4321, sound));
    testkit::SoundModel model = testkit::StartSound(kind, 0x4321);
    testkit::DecodeInto(model, sound, samples);
    Bytes jpeg = Jpeg(48, 32, tag++);
    jpeg.resize(2 * kWindow + shift, static_cast<std::uint8_t>(shift));
    blocks.push_back(Block(0x12, 0, jpeg));
    frames.append(jpeg.begin(), jpeg.end());
    blocks.push_back(Block(0x02, 0, Bytes(shift % 5)));
    blocks.push_back(Block(0x30, 0, {}));
  }
  const RunResult run = RunIn({"M.ROQ"}, {{"/out/M.ROQ", Movie(blocks)}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const mkv_test::MkvFile file = Written("/out/M.mkv");
  EXPECT_EQ(mkv_test::TrackBytes(file, 1), frames);
  EXPECT_EQ(mkv_test::TrackBytes(file, 2), std::string(samples.begin(), samples.end()));
  EXPECT_EQ(mkv_test::TrackTimes(file, 1).size(), 7u);
  EXPECT_TRUE(run.out.starts_with("M.mkv: 7 frame(s), ")) << run.out;
}

// Thousands of clusters: the cues stay at most kMostCuePoints, spread from the first cluster to
// near the last, each at a cluster; the seek head finds the cues.
TEST(Structure, CuesStayBoundedAndPointAtClusters) {
  std::vector<Bytes> blocks(3000, Image(7));
  const RunResult run = RunIn({"--fps", "1", "M.ROQ"}, {{"/out/M.ROQ", Movie(blocks)}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const mkv_test::MkvFile file = Written("/out/M.mkv");
  ASSERT_EQ(file.clusters.size(), 3000u);
  EXPECT_LE(file.cue_points, morlap_mkv::kMostCuePoints);
  EXPECT_GE(file.cue_points, morlap_mkv::kMostCuePoints / 2);
  ASSERT_EQ(file.cue_clusters.size(), file.cue_points);
  for (const std::uint64_t at : file.cue_clusters) {
    EXPECT_TRUE(std::find(file.clusters.begin(), file.clusters.end(), at) != file.clusters.end());
  }
  EXPECT_EQ(file.cue_clusters.front(), file.clusters.front());
  EXPECT_GT(file.cue_clusters.back(), file.clusters[2000]);
  EXPECT_EQ(file.cues_seek, file.level1.at(0x1C53BB6B));
  EXPECT_EQ(file.duration, 3000000.0);
}

// The writer's full buffers handed over to be written behind land only when waited for (as on
// a real host, whose write may still be in flight): payloads put in pieces across the buffers'
// edges and the clusters' size fields written over them give the file written at once.
std::string WriteWithTheWriter(const std::string& path, bool write_behind) {
  platform::File out;
  EXPECT_EQ(platform::CreateNew(path, out), platform::CreateStatus::kCreated);
  mkv_test::WritePiecesAcrossTheBuffersEdges(out, write_behind);
  platform::Close(out);
  return memory::FileBytes(path);
}

TEST(Structure, BuffersWrittenBehindGiveTheFileWrittenAtOnce) {
  memory::Reset();
  memory::AddFolder("/out");
  const std::string behind = WriteWithTheWriter("/out/behind.mkv", true);
  const std::string at_once = WriteWithTheWriter("/out/at-once.mkv", false);
  EXPECT_TRUE(behind == at_once) << "the files differ";
  const mkv_test::MkvFile file = mkv_test::ReadMkv(behind);
  ASSERT_TRUE(file.parsed) << file.error;
  EXPECT_EQ(file.blocks.size(), 40u);
  EXPECT_GE(file.clusters.size(), 10u);
}

// Sound alone: no video track, cues on the audio clusters; relative timestamps never overflow.
TEST(Structure, ALongMovieOfSoundAlone) {
  const RunResult run = RunIn({"M.ROQ"}, {{"/out/M.ROQ", Movie({StereoSound(22050 * 70)})}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const mkv_test::MkvFile file = Written("/out/M.mkv");
  EXPECT_EQ(file.codecs, std::vector<std::string>{"A_PCM/INT/LIT"});
  const std::vector<std::uint64_t> times = mkv_test::TrackTimes(file, 2);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.front(), 0u);
  EXPECT_GT(times.back(), 69000u);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_GT(file.cue_points, 0u);
  EXPECT_EQ(file.duration, 70000.0);
}

// Hostile movies: a clear line, and either a complete file or none, never a temporary one.
TEST(Hostile, EachGivesItsLineAndLeavesNoPartialFile) {
  const Bytes big_claim = mkv_test::BlockWithSize(0x12, 0x7FFFFFFF, 0, Jpeg(8, 8));
  const struct {
    std::string_view name;
    std::string movie;
    int status;
    std::string_view line;
    bool written;
  } kCases[] = {
      {"a 2 GB image claim", Movie({Image(0), big_claim}), 0,
       "morlap-mkv: M.ROQ: warning: block cut short by end of file", true},
      {"a 1 GiB sound block",
       Movie({Image(0), mkv_test::BlockWithSize(0x21, 1u << 30, 0, Bytes(4000, 2))}), 0,
       "morlap-mkv: M.ROQ: warning: block cut short by end of file", true},
      {"an unknown block past the end",
       Movie({Image(0), mkv_test::BlockWithSize(0x55, 0xFFFFFFF0, 0, {})}), 0,
       "morlap-mkv: M.ROQ: warning: unsupported block type 0x55, skipping 4294967280 bytes", true},
      {"a header cut short", Movie({Image(0), Bytes{0x12, 0x10, 0x01}}), 0,
       "morlap-mkv: M.ROQ: warning: block cut short by end of file", true},
      {"a misplaced start block", Movie({Image(0), Block(0x84, 0, {}), Image(1)}), 0,
       "morlap-mkv: M.ROQ: warning: start block in unexpected location, the movie ends there",
       true},
      {"an image that is not a JPEG image", Movie({Image(0), Block(0x12, 0, Bytes(100, 0x41))}), 1,
       "morlap-mkv: M.ROQ: image block 1 is not a JPEG image; nothing written", false},
      {"a first image without a frame header", Movie({Block(0x12, 0, {0xFF, 0xD8, 0xFF, 0xD9})}), 1,
       "morlap-mkv: M.ROQ: image block 0 is not a JPEG image; nothing written", false},
      {"the start block alone", Movie({}), 1,
       "morlap-mkv: M.ROQ: no image or sound in the movie; nothing written", false},
      {"no start block", "RIFF....", 1,
       "morlap-mkv: M.ROQ: not a ROL/ROQ/RNR movie (no start block)", false},
  };
  for (const auto& c : kCases) {
    const RunResult run = RunIn({"M.ROQ"}, {{"/out/M.ROQ", c.movie}});
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_NE(run.errors.find(std::string(c.line) + "\n"), std::string::npos)
        << c.name << ": " << run.errors;
    if (c.written) {
      ExpectOnly({"M.ROQ", "M.mkv"});
      Written("/out/M.mkv");
    } else {
      ExpectOnly({"M.ROQ"});
    }
  }
}

// A failure while the file is written or renamed leaves neither it nor its temporary file; the
// next movie is still written.
TEST(Outputs, AFailedWriteOrRenameLeavesNothing) {
  // Sound enough for several of the writer's writes, so that one fails in the middle.
  const std::string movie = Movie({StereoSound(22050 * 30), Image(0)});
  const memory::Fault kFaults[] = {
      {{memory::Call::kCreate, "A.mkv.part", 1}, ENOSPC},
      {{memory::Call::kWrite, "A.mkv.part", 3}, ENOSPC},
      {{memory::Call::kWrite, "A.mkv.part", 0}, ENOSPC},  // replaced below: the last write
      {{memory::Call::kClose, "A.mkv.part", 1}, EIO},
      {{memory::Call::kRemove, "A.mkv.part", 1}, EACCES},  // the rename
  };
  for (memory::Fault fault : kFaults) {
    if (fault.at.ordinal == 0) {
      RunIn({"A.ROQ"}, {{"/out/A.ROQ", movie}});
      std::uint64_t writes = 0;
      for (const memory::CallMade& call : memory::CallLog()) {
        writes += call.call == memory::Call::kWrite && call.name == "A.mkv.part" ? 1U : 0U;
      }
      fault.at.ordinal = writes;
    }
    memory::Reset();
    memory::AddFolder("/out");
    memory::SetCurrentFolder("/out");
    memory::AddFile("/out/A.ROQ", movie);
    memory::AddFile("/out/B.ROQ", movie);
    memory::SetFaults({fault});
    const std::vector<std::string_view> args = {"A.ROQ", "B.ROQ"};
    platform::Console console;
    EXPECT_EQ(morlap_mkv::RunMorlapMkv(args, console), 1) << fault.at.ordinal;
    EXPECT_EQ(memory::FiredFaults().size(), 1u);
    EXPECT_TRUE(memory::ErrorStreamText().starts_with("morlap-mkv: A.ROQ: "))
        << memory::ErrorStreamText();
    EXPECT_EQ(memory::ConsoleText().find("A.mkv"), std::string::npos);
    ExpectOnly({"A.ROQ", "B.ROQ", "B.mkv"});
    EXPECT_EQ(memory::OpenFileCount(), 0u);
  }
}

// An existing NAME.mkv, a link at its name, an input of the run at its name.
TEST(Outputs, ExistingNamesLinksAndInputs) {
  const std::string movie = Movie({Image(0)});
  RunResult run = RunIn({"M.ROQ"}, {{"/out/M.ROQ", movie}, {"/out/M.mkv", "old"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "morlap-mkv: M.ROQ: M.mkv exists; left alone (-f replaces it)\n");
  EXPECT_EQ(memory::FileBytes("/out/M.mkv"), "old");

  run = RunIn({"-f", "M.ROQ"}, {{"/out/M.ROQ", movie}, {"/out/M.mkv", "old"}});
  EXPECT_EQ(run.status, 0) << run.errors;
  Written("/out/M.mkv");

  // A link, dangling or not, is never written through; with -f the link itself is replaced.
  run = RunIn({"M.ROQ"}, {{"/out/M.ROQ", movie}, {"/elsewhere", "kept"}});
  memory::AddLink("/out/M.mkv", "/elsewhere");
  run = RunIn({"M.ROQ"}, {});
  memory::Reset();
  memory::AddFolder("/out");
  memory::SetCurrentFolder("/out");
  memory::AddFile("/out/M.ROQ", movie);
  memory::AddFile("/elsewhere", "kept");
  memory::AddLink("/out/M.mkv", "/elsewhere");
  memory::AddLink("/out/N.mkv", "/nowhere");
  memory::AddFile("/out/N.ROQ", movie);
  {
    const std::vector<std::string_view> args = {"M.ROQ", "N.ROQ"};
    platform::Console console;
    EXPECT_EQ(morlap_mkv::RunMorlapMkv(args, console), 1);
    EXPECT_EQ(memory::FileBytes("/elsewhere"), "kept");
    EXPECT_EQ(memory::Snapshot("/out").at("N.mkv").kind, memory::Entry::Kind::kLink);
    const std::vector<std::string_view> forced = {"-f", "M.ROQ", "N.ROQ"};
    EXPECT_EQ(morlap_mkv::RunMorlapMkv(forced, console), 0);
    EXPECT_EQ(memory::FileBytes("/elsewhere"), "kept");
    EXPECT_EQ(memory::Snapshot("/out").at("M.mkv").kind, memory::Entry::Kind::kFile);
    EXPECT_EQ(memory::Snapshot("/out").at("N.mkv").kind, memory::Entry::Kind::kFile);
    EXPECT_FALSE(memory::Snapshot("/").contains("nowhere"));
  }

  // A movie whose name ends in .mkv would be its own output.
  run = RunIn({"-f", "X.mkv"}, {{"/out/X.mkv", movie}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "morlap-mkv: X.mkv: X.mkv is an input of this run; not replaced\n");
  EXPECT_EQ(memory::FileBytes("/out/X.mkv"), movie);
}

TEST(Outputs, WildcardsOutputFolderAndMissingMovies) {
  const std::string movie = Movie({Image(0)});
  memory::Reset();
  memory::AddFolder("/out");
  memory::AddFolder("/mkv");
  memory::SetCurrentFolder("/out");
  memory::AddFile("/out/b.roq", movie);
  memory::AddFile("/out/A.ROQ", movie);
  memory::AddFile("/out/C.RNR", movie);
  const std::vector<std::string_view> args = {"-o", "/mkv", "*.ROQ", "GONE.ROQ"};
  platform::Console console;
  EXPECT_EQ(morlap_mkv::RunMorlapMkv(args, console), 1);
  EXPECT_EQ(
      memory::ConsoleText(),
      "/mkv/A.mkv: 1 frame(s), 0.067 s, no sound\n/mkv/b.mkv: 1 frame(s), 0.067 s, no sound\n");
  EXPECT_EQ(memory::ErrorStreamText(), "morlap-mkv: GONE.ROQ: not found\n");
  EXPECT_EQ(morlap_mkv::OutputPath("dir/x.y/NAME", std::nullopt), "dir/x.y/NAME.mkv");
  EXPECT_EQ(morlap_mkv::OutputPath("dir/A.ROQ", std::string("/o/")), "/o/A.mkv");
}

TEST(CommandLine, FlagsAndMistakes) {
  const struct {
    std::vector<std::string_view> args;
    std::string_view error;  // empty: read
    bool force;
    unsigned fps;
    std::string_view folder;
    std::size_t movies;
  } kCases[] = {
      {{"M.ROQ"}, "", false, 15, "", 1},
      {{"-f", "--fps", "24", "-o", "d", "A", "B"}, "", true, 24, "d", 2},
      {{"--force", "--fps=5", "--output=d", "A"}, "", true, 5, "d", 1},
      {{"-od", "--", "-f"}, "", false, 15, "d", 1},
      {{"-"}, "", false, 15, "", 1},
      {{}, "no movie given", false, 15, "", 0},
      {{"--fps", "0", "A"}, "--fps needs a whole number from 1 to 1000", false, 15, "", 0},
      {{"--fps=x", "A"}, "--fps needs a whole number from 1 to 1000", false, 15, "", 0},
      {{"A", "--fps"}, "--fps needs a whole number from 1 to 1000", false, 15, "", 0},
      {{"A", "-o"}, "option -o needs a folder", false, 15, "", 0},
      {{"--bogus", "A"}, "unknown option --bogus", false, 15, "", 0},
  };
  for (const auto& c : kCases) {
    const morlap_mkv::ReadResult read = morlap_mkv::ReadFlags(c.args);
    if (!c.error.empty()) {
      EXPECT_EQ(read.error.value_or(""), c.error);
      continue;
    }
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.flags.force, c.force);
    EXPECT_EQ(read.flags.fps, c.fps);
    EXPECT_EQ(read.flags.output_folder.value_or(""), c.folder);
    EXPECT_EQ(read.flags.movies.size(), c.movies);
  }
  const RunResult bad = RunIn({"--fps", "0", "A"}, {});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.errors,
            "morlap-mkv: --fps needs a whole number from 1 to 1000\nTry 'morlap-mkv --help'.\n");
  const RunResult help = RunIn({"--help"}, {});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: morlap-mkv [OPTIONS] MOVIE...\n"));
  const RunResult version = RunIn({"--version"}, {});
  EXPECT_EQ(version.out, "morlap-mkv " MORLAP_MKV_VERSION "\n");
}

}  // namespace
