// End-to-end runs of the extractor on small CD trees written by the tests, alike on every host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/extractor/korvane_run_fixture.h"

namespace korvane_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testkit::HostLines;
using testkit::HostPath;
using testkit::ReadFile;
using testkit::WriteFile;

// A command line problem is not a failing status: every row expects the banner, one message and
// exit status 0.
TEST_F(KorvaneRunTest, AnswersEachCommandLineProblemWithItsMessage) {
  const std::string help =
      "\navailable parameters:\n\n"
      "/?   - Displays this help screen\n"
      "/ROL - Extract .ROL files\n"
      "/ROQ - Extract .ROQ files\n"
      "/RNR - Extract .RNR files\n"
      "/XMI - Extract .XMI files\n\n"
      "note: By setting and combinating the above switches, you can specifically\n"
      "      extract certain file types. By default all files, regardless of their\n"
      "      extension, will be extracted\n";
  const std::string no_path = "CD source path not specified\n";
  const std::string unknown = "Unknown parameter(s) specified in command line\n";
  // The path must come first, so "/? cd" reports a missing path although both words are known.
  // Once a path stands first, a help switch wins over unknown parameters: "cd /ZIP /? word" prints
  // the help, while "cd /ZIP" is rejected.
  const struct {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{}, no_path},
      {{""}, no_path},
      {{"", "/ROQ"}, no_path},
      {{"/?"}, help},
      {{"-?"}, help},
      {{"-x"}, no_path},
      {{"-"}, no_path},
      {{"/?", "cd"}, no_path},
      {{"cd", "/ZIP", "/?", "word"}, help},
      {{"cd", "-ROL", "-?"}, help},
      {{"-ROQ", "/ROQ"}, no_path},
      {{"cd", "word"}, unknown},
      {{"cd", "/ZIP"}, unknown},
      {{"cd", "/ROL", "/"}, unknown},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Run(c.args);
    EXPECT_EQ(run.out, HostLines(kBanner + c.printed)) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.exit_status, 0);
  }
  // The runs used out_ as their working directory, which is where extracted files would land, so
  // an empty out_ shows that none of them got as far as writing.
  EXPECT_TRUE(fs::is_empty(out_));
}

// One run mixes records that succeed with records that fail in different ways, which shows that a
// failing record is reported on its own line and the walk goes on to the next.
TEST_F(KorvaneRunTest, ExtractsEveryRecordAndReportsEachOneThatFails) {
  WriteCd(
      "A.GJD 1\n"
      "B.GJD 2\n"
      "../cd/MEDIA/A.GJD 3\n"  // never opened: names stay inside the media folder
      "GONE.GJD 4\n",
      {
          {2, 5, 1, "INTRO.ROQ"},
          {7, 0, 1, "EMPTY.TXT"},
          {0, 3, 2, "song.xmi"},
          {8, 6, 1, "TAIL.ROL"},  // runs past the end of A.GJD
          {0, 1, 4, "GONE.RNR"},
          {0, 1, 9, "NOENTRY.RNR"},
          {0, 1, 0, "ZERO.RNR"},
          {0, 1, 3, "ESCAPE.RNR"},
          {0, 2, 1, "../UP.ROQ"},
          {0, 2, 1, ".."},
          {0, 2, 1, ""},
          {3, 2, 1, "INTRO.ROQ"},  // the later one replaces the earlier file
          {0, 4, 1, "ABCDEFGHIJKLMNOPQR"},
      });
  // Offsets count from 0, so H is byte 2: {2, 5} reads HELLO, {3, 2} reads EL, {0, 4} reads xxHE,
  // and {8, 6} finds only the five bytes of WORLD.
  WriteFile(cd_ / "MEDIA" / "A.GJD", "xxHELLO-WORLD");  // 13 bytes
  WriteFile(cd_ / "MEDIA" / "B.GJD", "MIDI");
  const ProgramRun run = Run({cd_.string()});
  const std::string root = Root();
  // Archive numbers 9 and 0 have no index entry, so the name after "from" is empty. The entry for
  // number 3 appears as ../cd/MEDIA/, the first 12 characters of its index name.
  EXPECT_EQ(
      run.out,
      HostLines(Opening(root) + "Extracting " + Field("INTRO.ROQ") + " from A.GJD... finished\n" +
                "Extracting " + Field("EMPTY.TXT") + " from A.GJD... finished\n" + "Extracting " +
                Field("song.xmi") + " from B.GJD... finished\n" + "Extracting " +
                Field("TAIL.ROL") + " from A.GJD... error copying data\n" + "Extracting " +
                Field("GONE.RNR") + " from GONE.GJD... not on this CD\n" + "Extracting " +
                Field("NOENTRY.RNR") + " from ... not on this CD\n" + "Extracting " +
                Field("ZERO.RNR") + " from ... not on this CD\n" + "Extracting " +
                Field("ESCAPE.RNR") + " from ../cd/MEDIA/... not on this CD\n" + "Extracting " +
                Field("../UP.ROQ") + " from A.GJD... error creating output file\n" + "Extracting " +
                Field("..") + " from A.GJD... error creating output file\n" + "Extracting " +
                Field("") + " from A.GJD... error creating output file\n" + "Extracting " +
                Field("INTRO.ROQ") + " from A.GJD... finished\n" +
                "Extracting ABCDEFGHIJKLMNOPQR from A.GJD... finished\n" +
                "\n5 files extracted\n"));
  EXPECT_EQ(run.exit_status, 0);
  // The second INTRO.ROQ is shorter than the first, so EL alone also shows that nothing of HELLO
  // is left behind it.
  EXPECT_EQ(ReadFile(out_ / "INTRO.ROQ"), "EL");
  EXPECT_EQ(ReadFile(out_ / "EMPTY.TXT"), "");
  EXPECT_EQ(ReadFile(out_ / "song.xmi"), "MID");
  EXPECT_EQ(ReadFile(out_ / "TAIL.ROL"), "WORLD\0"s);  // what was there, then zeros
  EXPECT_EQ(ReadFile(out_ / "ABCDEFGHIJKLMNOPQR"), "xxHE");
  // The output folder lies directly below dir_.path, so this is where ../UP.ROQ would have landed.
  EXPECT_FALSE(fs::exists(dir_.path / "UP.ROQ"));
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(out_)) {
    written.push_back(entry.path().filename().string());
  }
  // Equal to the printed count by coincidence of two differences: the count takes INTRO.ROQ twice
  // and leaves out TAIL.ROL, while the folder holds INTRO.ROQ once and keeps the zero-filled
  // TAIL.ROL.
  EXPECT_EQ(written.size(), 5u);
}

// A switch matches its extension anywhere in the name field and in any case: A.ROQX counts as
// .ROQ, and X\0.RNR matches on bytes behind its first NUL.
TEST_F(KorvaneRunTest, SwitchesSelectRecordsByTheirNameField) {
  WriteCd("A.GJD 1\n", {{0, 1, 1, "INTRO.ROQ"},
                        {0, 1, 1, "intro.roq"},
                        {0, 1, 1, "A.ROQX"},
                        {0, 1, 1, "INTRO.ROL"},
                        {0, 1, 1, "SONG.XMI"},
                        {0, 1, 1, "X\0.RNR"s},
                        {0, 1, 1, "PIC.VDX"}});
  WriteFile(cd_ / "MEDIA" / "A.GJD", "z");
  const std::string root = Root();
  // Repeating a switch in another case changes nothing; the records still come out once each, in
  // directory order.
  const ProgramRun roq = Run({cd_.string(), "/roq", "/ROQ"});
  EXPECT_EQ(roq.out, HostLines(Opening(root) + "Extracting " + Field("INTRO.ROQ") +
                               " from A.GJD... finished\n" + "Extracting " + Field("intro.roq") +
                               " from A.GJD... finished\n" + "Extracting " + Field("A.ROQX") +
                               " from A.GJD... finished\n" + "\n3 files extracted\n"));
  // Two switches select the union of their types, and "-" and "/" introduce them equally.
  const ProgramRun xmi_rnr = Run({cd_.string(), "-XMI", "/rnr"});
  EXPECT_EQ(xmi_rnr.out, HostLines(Opening(root) + "Extracting " + Field("SONG.XMI") +
                                   " from A.GJD... finished\n" + "Extracting " + Field("X\0.RNR"s) +
                                   " from A.GJD... finished\n" + "\n2 files extracted\n"));
  // The output name stops at the first NUL although the switch matched beyond it, so the file is
  // called X.
  EXPECT_EQ(ReadFile(out_ / "X"), "z");
  EXPECT_FALSE(fs::exists(out_ / "PIC.VDX"));
}

TEST_F(KorvaneRunTest, FindsCatalogueAndArchiveNamesInAnyCase) {
  // The index spells the archive Mixed.Gjd and the disk MIXED.GJD. Messages keep the index's
  // spelling, and the catalogue paths print in capitals whatever the disk holds.
  WriteFile(cd_ / "groovie" / "gjd.gjd", "Mixed.Gjd 1\n");
  WriteFile(cd_ / "groovie" / "Dir.Rl", DirectoryBytes({{1, 2, 1, "A.ROQ"}}));
  WriteFile(cd_ / "media" / "MIXED.GJD", "abc");
  // The root then ends in two separators.
  const ProgramRun run = Run({Root()});
  // Root() already ends in a separator and the program appends its own, so the expected root
  // carries one more.
  EXPECT_EQ(run.out, HostLines(Opening(Root() + HostPath("/")) + "Extracting " + Field("A.ROQ") +
                               " from Mixed.Gjd... finished\n\n1 files extracted\n"));
  EXPECT_EQ(ReadFile(out_ / "A.ROQ"), "bc");
}

TEST_F(KorvaneRunTest, AMissingOrUnreadableCatalogueIsNotFound) {
  const std::string root = Root();
  const std::string index_line =
      kBanner + "Opening GJD index file " + root + HostPath("GROOVIE/GJD.GJD") + "... ";
  // Nothing has been written below cd_ yet, so the first file looked for is already missing and
  // the run stops there.
  EXPECT_EQ(Run({cd_.string()}).out, HostLines(index_line + "not found\n"));
  fs::create_directories(cd_ / "GROOVIE" / "GJD.GJD");  // a directory is no index file
  EXPECT_EQ(Run({cd_.string()}).out, HostLines(index_line + "not found\n"));
  // The empty directory has to go before a regular file can take its name.
  fs::remove(cd_ / "GROOVIE" / "GJD.GJD");
  WriteFile(cd_ / "GROOVIE" / "GJD.GJD", "A.GJD 1\n");
  const ProgramRun run = Run({cd_.string()});
  // With the index in place the run gets one step further, then stops at the directory file,
  // before the line that announces the extraction.
  EXPECT_EQ(run.out, HostLines(index_line + "found\nBuilding GJD index... finished\n" +
                               "Opening directory file " + root + HostPath("GROOVIE/DIR.RL") +
                               "... not found\n"));
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(KorvaneRunTest, UnexpectedFailuresEndTheRunOnTheOpenLine) {
  const std::string root = Root();
  // A bad number completes the index line; the directory file is never opened.
  WriteFile(cd_ / "GROOVIE" / "GJD.GJD", "A.GJD 1\r\n");
  // The carriage return stays part of the number's text, which makes it invalid. The message shows
  // it escaped, as a backslash and an r, so it cannot disturb the output line.
  ProgramRun run = Run({cd_.string()});
  EXPECT_EQ(run.out, HostLines(kBanner + "Opening GJD index file " + root +
                               HostPath("GROOVIE/GJD.GJD") + "... found\n" +
                               "Building GJD index... '1\\r' is not a valid integer value in " +
                               root + HostPath("GROOVIE/GJD.GJD") + "\n"));
  EXPECT_EQ(run.exit_status, 0);

  // A directory file that ends inside its second record.
  WriteFile(cd_ / "GROOVIE" / "GJD.GJD", "A.GJD 1\n");
  WriteFile(cd_ / "MEDIA" / "A.GJD", "abc");
  Bytes directory = DirectoryBytes({{0, 1, 1, "ONE.TXT"}});
  // One 32-byte record plus one byte gives 33 bytes. The whole record is extracted before the
  // stray byte is met, so its line precedes the error and no closing count follows.
  directory.push_back(0);
  WriteFile(cd_ / "GROOVIE" / "DIR.RL", directory);
  run = Run({cd_.string()});
  EXPECT_EQ(run.out,
            HostLines(Opening(root) + "Extracting " + Field("ONE.TXT") +
                      " from A.GJD... finished\n" + "cannot read " + root +
                      HostPath("GROOVIE/DIR.RL") + ": the file ends inside a 32-byte record\n"));
  EXPECT_EQ(run.exit_status, 0);

  // A length of 2^31 or more: the output stays behind empty.
  WriteFile(cd_ / "GROOVIE" / "DIR.RL",
            DirectoryBytes({{0, 0x80000000u, 1, "HUGE.ROQ"}, {0, 1, 1, "NEXT.ROQ"}}));
  // 0x80000000 is 2147483648, one more than the largest length the program accepts, 0x7FFFFFFF.
  // This ends the whole run, unlike a copy that merely comes up short.
  run = Run({cd_.string()});
  EXPECT_EQ(run.out,
            HostLines(Opening(root) + "Extracting " + Field("HUGE.ROQ") + " from A.GJD... " +
                      "cannot copy HUGE.ROQ: 2147483648 bytes is more than one copy "
                      "can take\n"));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(fs::file_size(out_ / "HUGE.ROQ"), 0u);
  // The second record is valid on its own; its absence shows that the walk stopped at the first.
  EXPECT_FALSE(fs::exists(out_ / "NEXT.ROQ"));
}

TEST_F(KorvaneRunTest, CopiesThatCannotSucceedStillLeaveTheirLength) {
  // An unreachable offset and an offset past the end give zeros, never the archive's first bytes;
  // a huge length past the end costs neither memory nor disk space.
  WriteCd(
      "A.GJD 1\n",
      {{0x80000000u, 4, 1, "FAR.ROQ"}, {100, 3, 1, "BEYOND.ROQ"}, {0, 0x7FFFFFFF, 1, "LONG.ROQ"}});
  // The archive holds six bytes, so offset 100 lies past its end, and LONG.ROQ finds six bytes
  // where it asks for 2147483647.
  WriteFile(cd_ / "MEDIA" / "A.GJD", "secret");
  const ProgramRun run = Run({cd_.string()});
  EXPECT_EQ(run.out,
            HostLines(Opening(Root()) + "Extracting " + Field("FAR.ROQ") +
                      " from A.GJD... error copying data\n" + "Extracting " + Field("BEYOND.ROQ") +
                      " from A.GJD... error copying data\n" + "Extracting " + Field("LONG.ROQ") +
                      " from A.GJD... error copying data\n" + "\n0 files extracted\n"));
  EXPECT_EQ(ReadFile(out_ / "FAR.ROQ"), "\0\0\0\0"s);
  EXPECT_EQ(ReadFile(out_ / "BEYOND.ROQ"), "\0\0\0"s);
  // Only the size is checked, since reading the file back would bring 2 GiB into memory.
  EXPECT_EQ(fs::file_size(out_ / "LONG.ROQ"), 0x7FFFFFFFu);
}

TEST_F(KorvaneRunTest, AnExistingFileIsKeptOnlyWhenEveryByteIsTheRecords) {
  // Files already at the output names with the record's length: one with its bytes, the others
  // one byte off, at the start, at the end, and at the last byte of a 128 KiB piece of the
  // comparison. Only the first is the record already; the near misses are replaced.
  constexpr std::uint32_t kOffset = 5;
  // This is 262244 bytes: two full pieces of 131072 and a tail of 100, so the comparison has to
  // cross two piece borders and finish on a short piece.
  constexpr std::uint32_t kLength = 2 * 128 * 1024 + 100;
  // Five bytes stand before the record and seven after it, so a copy that starts or ends at the
  // archive's own bounds gives a wrong result.
  std::string archive(kOffset + kLength + 7, '\0');
  for (std::size_t i = 0; i < archive.size(); ++i) {
    // The term i * 31 alone would repeat every 256 bytes. Adding i / 251 shifts each repeat: byte
    // 0 is 0 and byte 256 is 1, so data taken from a wrong piece does not look right.
    archive[i] = static_cast<char>(i * 31 + i / 251);
  }
  const std::string record = archive.substr(kOffset, kLength);
  const struct {
    const char* name;
    std::size_t differs;  // the byte of the record that differs; kLength for none
  } cases[] = {{"SAME.ROQ", kLength},
               {"FIRST.ROQ", 0},
               {"LAST.ROQ", kLength - 1},
               {"PIECE.ROQ", 128 * 1024 - 1},
               {"PIECE2.ROQ", 2 * 128 * 1024 - 1}};
  std::vector<Record> records;
  std::string printed;
  for (const auto& c : cases) {
    records.push_back({kOffset, kLength, 1, c.name});
    printed += "Extracting " + Field(c.name) + " from A.GJD... finished\n";
    std::string standing = record;
    // Flipping the lowest bit guarantees a difference, where a fixed replacement might equal the
    // byte already there. The length stays the same, so size alone cannot tell the files apart.
    if (c.differs < kLength) standing[c.differs] = static_cast<char>(standing[c.differs] ^ 0x01);
    WriteFile(out_ / c.name, standing);
  }
  WriteCd("A.GJD 1\n", records);
  WriteFile(cd_ / "MEDIA" / "A.GJD", archive);
  const ProgramRun run = Run({cd_.string()});
  // A file that already holds the record is reported as finished and counted like the replaced
  // ones.
  EXPECT_EQ(run.out, HostLines(Opening(Root()) + printed + "\n5 files extracted\n"));
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 262244 bytes; the
  // name identifies the case.
  for (const auto& c : cases) EXPECT_TRUE(ReadFile(out_ / c.name) == record) << c.name;
}

TEST_F(KorvaneRunTest, NeverWritesOverTheFilesItReads) {
  WriteCd("A.GJD 1\n", {{0, 2, 1, "A.GJD"}});
  WriteFile(cd_ / "MEDIA" / "A.GJD", "keep");
  // Working inside MEDIA makes the output name A.GJD refer to the very archive being read.
  const ProgramRun run = Run({cd_.string()}, cd_ / "MEDIA");
  EXPECT_EQ(run.out, HostLines(Opening(Root()) + "Extracting " + Field("A.GJD") +
                               " from A.GJD... error creating output file\n\n0 files extracted\n"));
  EXPECT_EQ(ReadFile(cd_ / "MEDIA" / "A.GJD"), "keep");

  // Nor over the directory file it walks, nor over the index it has read and closed.
  const Bytes directory =
      DirectoryBytes({{0, 2, 1, "DIR.RL"}, {0, 2, 1, "GJD.GJD"}, {0, 2, 1, "OTHER"}});
  // This replaces the directory file from WriteCd; the index and the archive stay as they were.
  WriteFile(cd_ / "GROOVIE" / "DIR.RL", directory);
  const ProgramRun inside = Run({cd_.string()}, cd_ / "GROOVIE");
  EXPECT_EQ(inside.out, HostLines(Opening(Root()) + "Extracting " + Field("DIR.RL") +
                                  " from A.GJD... error creating output file\n" + "Extracting " +
                                  Field("GJD.GJD") + " from A.GJD... error creating output file\n" +
                                  "Extracting " + Field("OTHER") +
                                  " from A.GJD... finished\n\n1 files extracted\n"));
  EXPECT_EQ(ReadFile(cd_ / "GROOVIE" / "DIR.RL"), std::string(directory.begin(), directory.end()));
  EXPECT_EQ(ReadFile(cd_ / "GROOVIE" / "GJD.GJD"), "A.GJD 1\n");
  // The refusal applies to single names: a harmless name in the same folder is still written, with
  // the first two bytes of "keep".
  EXPECT_EQ(ReadFile(cd_ / "GROOVIE" / "OTHER"), "ke");
}

TEST_F(KorvaneRunTest, AnEmptyDirectoryFileExtractsNothing) {
  // A directory file of zero bytes ends on a record border, so it is a valid walk of no records
  // rather than a read error. No archive is needed, as none is opened.
  WriteCd("A.GJD 1\n", {});
  const ProgramRun run = Run({cd_.string()});
  EXPECT_EQ(run.out, HostLines(Opening(Root()) + "\n0 files extracted\n"));
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
}  // namespace korvane_test
