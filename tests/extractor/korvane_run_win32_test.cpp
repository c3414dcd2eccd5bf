// End-to-end runs of the extractor as a Windows program: drive letters and the doubled
// backslash, "/" switches in the CD path's place, CR LF line ends, reserved device names, and
// names that ignore case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/extractor/korvane_run_fixture.h"

namespace korvane_test {
namespace {

namespace fs = std::filesystem;
using testkit::HostLines;
using testkit::ReadFile;
using testkit::WriteFile;

// The drive letter with colon of a drive mapped to an empty scratch folder, or empty.
std::string TestDrive() {
  // An unset variable gives a null pointer, which must not reach the std::string constructor;
  // unset and empty both come back as an empty string and skip the test.
  const char* drive = std::getenv("TEST_DRIVE");
  return drive != nullptr ? drive : "";
}

TEST_F(KorvaneRunTest, ADriveAndItsRootGiveOneAndTwoBackslashes) {
  const std::string drive = TestDrive();
  if (drive.empty()) GTEST_SKIP() << "TEST_DRIVE is not set";
  // The backslash matters: a path of just a drive letter and colon joined with MEDIA would mean a
  // folder relative to that drive's current directory, not one at its root.
  const fs::path cd = drive + "\\";
  // The qualified name picks the function that takes a folder, since the fixture's own WriteCd
  // writes to cd_. The record takes 3 bytes from offset 1, so "xabcx" must come out as "abc".
  korvane_test::WriteCd(cd, "A.GJD 1\n", {{1, 3, 1, "INTRO.ROQ"}});
  WriteFile(cd / "MEDIA" / "A.GJD", "xabcx");
  const struct {
    std::string arg;
    std::string root;
  } cases[] = {{drive, drive + "\\"}, {drive + "\\", drive + "\\\\"}};
  for (const auto& c : cases) {
    // Without this, the second pass could find the first pass's file and succeed without having
    // written anything.
    fs::remove(out_ / "INTRO.ROQ");
    const ProgramRun run = Run({c.arg});
    EXPECT_EQ(run.out, HostLines(Opening(c.root) + "Extracting " + Field("INTRO.ROQ") +
                                 " from A.GJD... finished\n\n1 files extracted\n"))
        << c.arg;
    EXPECT_EQ(ReadFile(out_ / "INTRO.ROQ"), "abc") << c.arg;
    // Spells out the doubled backslash and the CR LF literally, so that this line does not depend
    // on Opening and HostLines.
    if (c.arg.ends_with('\\')) {
      EXPECT_NE(
          run.out.find("Opening GJD index file " + drive + "\\\\GROOVIE\\GJD.GJD... found\r\n"),
          std::string::npos);
    }
  }
  // The drive lies outside the fixture's folders, so what was written there is removed by hand;
  // the checks above are EXPECTs, which let a failing run get this far.
  fs::remove_all(cd / "GROOVIE");
  fs::remove_all(cd / "MEDIA");
}

TEST_F(KorvaneRunTest, ASlashBeginsASwitchEvenInTheCdPathsPlace) {
  // The CD is complete, so only the leading slash of the argument can explain a refusal.
  WriteCd("A.GJD 1\n", {{0, 1, 1, "INTRO.ROQ"}});
  WriteFile(cd_ / "MEDIA" / "A.GJD", "x");
  EXPECT_EQ(Run({"/x"}).out,
            "Korvane -- Source file extractor for The Eleventh Hour\r\n\r\n"
            "CD source path not specified\r\n");
  // The CD from the root of the current drive, written with slashes: a path, were it not a switch.
  std::string from_root = cd_.string().substr(2);
  // A CD at C:\tmp\cd is passed as /tmp/cd.
  std::replace(from_root.begin(), from_root.end(), '\\', '/');
  for (const std::string& arg : {std::string("/"), std::string("/ROQ"), from_root}) {
    EXPECT_EQ(Run({arg}).out, HostLines(kBanner + "CD source path not specified\n")) << arg;
  }
  // A valid path after the switch does not move up into the first place.
  EXPECT_EQ(Run({"/ROQ", cd_.string()}).out, HostLines(kBanner + "CD source path not specified\n"));
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(KorvaneRunTest, ReservedDeviceNamesAndNamesWithSeparatorsAreRefused) {
  // Device names count in any letter case and with an extension. The last three hold a folder, a
  // drive and a stream separator.
  const char* const refused_outputs[] = {"CON",   "NUL.TXT",    "com1",    "LPT9.ROQ",     "aux",
                                         "Prn.x", "SUB\\B.ROQ", "C:X.ROQ", "OK.ROQ:stream"};
  // Near misses that must pass: each merely starts with a device name, and COM10 has one digit too
  // many.
  const char* const plain_outputs[] = {"CONSOLE.TXT", "COM10", "NULL"};
  // Archives 2 and later carry names that are never opened.
  const char* const refused_archives[] = {"CON", "nul.gjd", "SUB\\A.GJD", "C:A.GJD"};
  std::vector<Record> records;
  std::string index = "A.GJD 1\n";
  std::string expected = Opening(Root());
  for (const char* name : refused_outputs) {
    records.push_back({0, 2, 1, name});
    expected += "Extracting " + Field(name) + " from A.GJD... error creating output file\n";
  }
  for (const char* name : plain_outputs) {
    records.push_back({0, 2, 1, name});
    expected += "Extracting " + Field(name) + " from A.GJD... finished\n";
  }
  // Archive 1 is A.GJD. Each refused archive gets its own number, shared by its index line and its
  // record; FROM.TXT is an acceptable output name, so only the archive name can stop it.
  std::uint16_t number = 2;
  for (const char* archive : refused_archives) {
    index += std::string(archive) + " " + std::to_string(number) + "\n";
    records.push_back({0, 1, number++, "FROM.TXT"});
    expected += "Extracting " + Field("FROM.TXT") + " from " + archive + "... not on this CD\n";
  }
  expected += "\n3 files extracted\n";
  WriteCd(index, records);
  WriteFile(cd_ / "MEDIA" / "A.GJD", "ab");
  WriteFile(cd_ / "MEDIA" / "SUB" / "A.GJD", "cd");  // reachable, were the name not refused
  // With SUB present, SUB\B.ROQ could be created if the name were let through; a missing folder
  // would give the same error and hide that.
  fs::create_directories(out_ / "SUB");
  const ProgramRun run = Run({cd_.string()});
  EXPECT_EQ(run.out, HostLines(expected));
  // The walk is recursive so that a file inside SUB would show up, as would an OK.ROQ left behind
  // by the stream name.
  std::set<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(out_)) {
    written.insert(fs::relative(entry.path(), out_).string());
  }
  EXPECT_EQ(written, (std::set<std::string>{"COM10", "CONSOLE.TXT", "NULL", "SUB"}));
}

// The run works inside MEDIA, so the output a.gjd would land on the very archive being read. Had
// it been replaced by the record's 2 bytes from offset 2, A.GJD would hold "ep" instead of "keep".
TEST_F(KorvaneRunTest, ANameThatDiffersInCaseFromTheArchiveIsTheArchive) {
  WriteCd("A.GJD 1\n", {{2, 2, 1, "a.gjd"}});
  WriteFile(cd_ / "MEDIA" / "A.GJD", "keep");
  const ProgramRun run = Run({cd_.string()}, cd_ / "MEDIA");
  EXPECT_EQ(run.out, HostLines(Opening(Root()) + "Extracting " + Field("a.gjd") +
                               " from A.GJD... error creating output file\n\n0 files extracted\n"));
  EXPECT_EQ(ReadFile(cd_ / "MEDIA" / "A.GJD"), "keep");
}

}  // namespace
}  // namespace korvane_test
