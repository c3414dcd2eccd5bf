// Reads the assembled sample CD back through its index files and walks every movie's blocks.
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <stdexcept>
#include <string>

#include "sample_cd/cd_writer.h"
#include "sample_cd/movie_writer.h"
#include "sample_cd/sample_content.h"
#include "sample_cd/square_law_encoder.h"
#include "sample_cd/tone.h"
#include "testkit/byte_order.h"
#include "tests/sample_cd/expander_decode.h"

namespace sample_cd {

using testkit::ReadU16;
using testkit::ReadU32;
namespace {

struct Block {
  std::uint8_t kind;
  std::uint16_t argument;
  std::span<const std::uint8_t> payload;
};

// Walks a movie the way readers do; header-only and start blocks never have a payload.
std::vector<Block> WalkMovie(std::span<const std::uint8_t> movie) {
  std::vector<Block> blocks;
  std::size_t at = 0;
  while (at + 8 <= movie.size()) {
    const std::uint8_t kind = movie[at];
    EXPECT_EQ(movie[at + 1], kBlockIdHigh);
    const std::uint32_t size = ReadU32(movie, at + 2);
    const bool has_payload = kind != kBlockStart && kind != kBlockHeaderOnly;
    if (!has_payload) {
      EXPECT_EQ(size, 0u);
    }
    blocks.push_back({kind, ReadU16(movie, at + 6), movie.subspan(at + 8, has_payload ? size : 0)});
    at += 8 + (has_payload ? size : 0);
  }
  EXPECT_EQ(at, movie.size());
  return blocks;
}

const CdImage& SampleImage() {
  static const CdImage image = AssembleCd(MakeSampleLayout());
  return image;
}

const CdFile& FindFile(const CdLayout& layout, const std::string& name) {
  for (const CdFile& file : layout.files) {
    if (file.name == name) return file;
  }
  throw std::runtime_error("no file " + name);
}

TEST(SampleCd, RecordsPointInsideTheirArchives) {
  const CdImage& image = SampleImage();
  std::map<int, std::size_t> archive_sizes;
  const std::vector<ArchiveEntry> archives = ParseArchiveList(image.archive_list);
  ASSERT_EQ(archives.size(), image.media.size());
  for (std::size_t i = 0; i < archives.size(); ++i) {
    EXPECT_EQ(archives[i].name, image.media[i].name);
    archive_sizes[archives[i].number] = image.media[i].bytes.size();
  }
  const std::vector<DirRecord> records = ParseDirRecords(image.dir);
  EXPECT_GE(records.size(), 12u);
  for (const DirRecord& record : records) {
    ASSERT_TRUE(archive_sizes.contains(record.archive)) << record.name;
    EXPECT_LE(std::size_t{record.offset} + record.length, archive_sizes[record.archive]);
    EXPECT_FALSE(record.name.empty());
  }
}

TEST(SampleCd, MoviesAreWellFormedAndCarryExpectedSound) {
  const CdLayout layout = MakeSampleLayout();
  const std::map<std::string, std::pair<int, int>> expected = {// images, sound blocks
                                                               {"INTRO.ROQ", {16, 16}},
                                                               {"HALLWAY.ROQ", {20, 20}},
                                                               {"PUZZLE.ROL", {8, 0}},
                                                               {"CREDITS.RNR", {12, 12}}};
  for (const auto& [name, counts] : expected) {
    const CdFile* file = &FindFile(layout, name);
    int images = 0;
    int sounds = 0;
    const std::vector<Block> blocks = WalkMovie(file->bytes);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().kind, kBlockStart);
    for (const Block& block : blocks) {
      images += block.kind == kBlockImage ? 1 : 0;
      sounds += block.kind == kBlockMonoSound || block.kind == kBlockStereoSound ? 1 : 0;
    }
    EXPECT_EQ(images, counts.first) << name;
    EXPECT_EQ(sounds, counts.second) << name;
  }
}

TEST(SampleCd, MonoMovieSoundFollowsTheSweep) {
  const CdLayout layout = MakeSampleLayout();
  const std::vector<std::uint8_t>& movie = FindFile(layout, "INTRO.ROQ").bytes;
  std::vector<std::int16_t> decoded;
  for (const Block& block : WalkMovie(movie)) {
    if (block.kind != kBlockMonoSound) continue;
    const std::vector<std::int16_t> samples =
        DecodeMono({block.argument, {block.payload.begin(), block.payload.end()}});
    decoded.insert(decoded.end(), samples.begin(), samples.end());
  }
  const std::vector<std::int16_t> sweep = SineSweep(220.0, 1760.0, 16 * kSamplesPerFrame, 8000.0);
  ASSERT_EQ(decoded.size(), sweep.size());
  for (std::size_t i = 0; i < sweep.size(); ++i) ASSERT_NEAR(decoded[i], sweep[i], 70) << i;
}

TEST(SampleCd, AssemblyIsDeterministic) {
  const CdImage& image = SampleImage();
  const CdImage again = AssembleCd(MakeSampleLayout());
  EXPECT_EQ(again.archive_list, image.archive_list);
  EXPECT_EQ(again.dir, image.dir);
  ASSERT_EQ(again.media.size(), image.media.size());
  for (std::size_t i = 0; i < again.media.size(); ++i) {
    EXPECT_EQ(again.media[i].bytes, image.media[i].bytes);
  }
}

TEST(CdIndex, LongNamesFillTheFieldAndBadArchivesAreRejected) {
  std::vector<std::uint8_t> dir;
  AppendDirRecord(dir, {7, 16, 99, 5, "CREDITS_SAMPLE.TXT"});
  ASSERT_EQ(dir.size(), kDirRecordSize);
  EXPECT_EQ(dir[31], 'T');
  EXPECT_EQ(ParseDirRecords(dir).front().name, "CREDITS_SAMPLE.TXT");
  EXPECT_THROW(AppendDirRecord(dir, {0, 0, 0, 1, "NINETEEN_CHARS.TXT1"}), std::invalid_argument);
  EXPECT_THROW(AssembleCd({{{"A.GJD", 256}}, {}}), std::invalid_argument);
  EXPECT_THROW(AssembleCd({{{"A.GJD", 1}}, {{"X.TXT", 2, {}}}}), std::invalid_argument);
}

}  // namespace
}  // namespace sample_cd
