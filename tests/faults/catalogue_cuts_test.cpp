// The extractor on catalogue files cut short at every offset: the index loses the lines whose
// line feed is gone, and a directory file that ends inside a record ends the run after the
// records before it. Every file reported "finished" is byte-exact and the CD stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// Each line is 8 bytes with its line feed: cuts of 0 to 7 bytes name no archive, 8 to 15 only
// A.GJD, and 16 both.
const std::string kIndex = "A.GJD 1\nB.GJD 2\n";
const Files kArchives = {{"A.GJD", "0123456789"}, {"B.GJD", "abcdef"}};
// Offset, length, archive number, name: the outputs are "23456", "abc" and "456789", the last
// ending exactly at the end of A.GJD. The record from B.GJD sits in the middle, so losing that
// archive also shows that the walk goes on to THREE.RNR.
const std::vector<Record> kRecords = {
    {2, 5, 1, "ONE.ROQ"}, {0, 3, 2, "TWO.XMI"}, {4, 6, 1, "THREE.RNR"}};
// Indexed by archive number, which starts at 1; slot 0 only fills the gap.
const char* const kArchiveNames[] = {"", "A.GJD", "B.GJD"};

// The members initialize in declaration order, each path from one above it, so dir must stay first
// and cd must come before root.
struct Cd {
  testkit::TempDir dir;
  fs::path cd = dir.path / "cd";
  fs::path out = dir.path / "out";
  std::string root = cd.string() + "/";
};

ProgramRun RunKorvane(const Cd& cd) {
  fs::create_directories(cd.out);
  return testkit::RunProgram(KORVANE_PATH, {cd.cd.string()}, cd.out);
}

TEST(CatalogueCuts, AnIndexCutShortKeepsOnlyItsWholeLines) {
  // The bound is inclusive, so the last pass runs on the uncut index.
  for (std::size_t cut = 0; cut <= kIndex.size(); ++cut) {
    Cd cd;
    const std::string index = kIndex.substr(0, cut);
    WriteCd(cd.cd, index, DirectoryText(kRecords), kArchives);
    const Files before = Snapshot(cd.cd);
    const ProgramRun run = RunKorvane(cd);
    // An archive is named once the line feed of its line is there.
    const std::size_t named = index.find("2\n") != std::string::npos   ? 2
                              : index.find("1\n") != std::string::npos ? 1
                                                                       : 0;
    std::string expected = KorvaneOpening(cd.root);
    Files written;
    int finished = 0;
    for (const Record& record : kRecords) {
      // The comparison works because the index lists its archives in ascending number. At a cut of
      // 12 bytes named is 1: ONE.ROQ and THREE.RNR finish, while TWO.XMI is reported without an
      // archive name, and the count is 2.
      const bool known = record.archive <= named;
      expected += "Extracting " + Field(record.name) + " from " +
                  (known ? kArchiveNames[record.archive] : "") + "... " +
                  (known ? "finished\n" : "not on this CD\n");
      if (!known) continue;
      ++finished;
      written[record.name] =
          kArchives.at(kArchiveNames[record.archive]).substr(record.offset, record.length);
    }
    expected += "\n" + std::to_string(finished) + " files extracted\n";
    SCOPED_TRACE("index cut to " + std::to_string(cut) + " bytes");
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.exit_status, 0);
    // Compares the whole folder, so even an empty file left for a record without an archive would
    // fail.
    EXPECT_EQ(Snapshot(cd.out), written);
    EXPECT_EQ(Snapshot(cd.cd), before);
  }
}

TEST(CatalogueCuts, ADirectoryFileCutShortEndsAfterItsWholeRecords) {
  const std::string directory = DirectoryText(kRecords);
  for (std::size_t cut = 0; cut <= directory.size(); ++cut) {
    Cd cd;
    WriteCd(cd.cd, kIndex, directory.substr(0, cut), kArchives);
    const Files before = Snapshot(cd.cd);
    const ProgramRun run = RunKorvane(cd);
    // A cut of 40 bytes leaves one whole record and 8 stray bytes: ONE.ROQ is extracted, then the
    // read error follows.
    const std::size_t whole = cut / 32;
    std::string expected = KorvaneOpening(cd.root);
    for (std::size_t i = 0; i < whole; ++i) {
      expected += "Extracting " + Field(kRecords[i].name) + " from " +
                  kArchiveNames[kRecords[i].archive] + "... finished\n";
    }
    // The error takes the place of the count line. A cut on a record boundary, 0 included, looks
    // like a shorter but complete directory and gets its count.
    expected += cut % 32 != 0 ? "cannot read " + cd.root +
                                    "GROOVIE/DIR.RL: the file ends inside a 32-byte record\n"
                              : "\n" + std::to_string(whole) + " files extracted\n";
    SCOPED_TRACE("directory file cut to " + std::to_string(cut) + " bytes");
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.exit_status, 0);
    // Only the number of files is checked here; the next line compares their bytes.
    EXPECT_EQ(Snapshot(cd.out).size(), whole);
    ExpectFinishedFilesExact(run.out, kRecords, kArchives, cd.out);
    EXPECT_EQ(Snapshot(cd.cd), before);
  }
}

}  // namespace
}  // namespace faults
