// CD trees and expected lines for the extractor's end-to-end tests.
#include "tests/extractor/korvane_run_fixture.h"

#include "testkit/records.h"

namespace korvane_test {

const std::string kBanner = "Korvane -- Source file extractor for The Eleventh Hour\n\n";

Bytes DirectoryBytes(const std::vector<Record>& records) {
  Bytes bytes;
  for (const Record& record : records) {
    // The leading 0 fills a field of the directory record that Record has no member for, so every
    // test record carries 0 there.
    testkit::AppendDirectoryRecord(bytes,
                                   {0, record.offset, record.length, record.archive, record.name});
  }
  return bytes;
}

std::string Field(std::string name) {
  // This both pads and cuts: INTRO.ROQ gains 9 NULs, and a name longer than the field loses its
  // tail.
  name.resize(testkit::kDirectoryNameSize, '\0');
  return name;
}

void WriteCd(const std::filesystem::path& cd, const std::string& index,
             const std::vector<Record>& records) {
  testkit::WriteFile(cd / "GROOVIE" / "GJD.GJD", index);
  testkit::WriteFile(cd / "GROOVIE" / "DIR.RL", DirectoryBytes(records));
}

// The root must already end in its separator, since nothing is put between it and GROOVIE. Line
// ends stay "\n", so tests meant for every host pass the text through HostLines.
std::string Opening(const std::string& root) {
  using testkit::HostPath;
  return kBanner + "Opening GJD index file " + root + HostPath("GROOVIE/GJD.GJD") + "... found\n" +
         "Building GJD index... finished\n" + "Opening directory file " + root +
         HostPath("GROOVIE/DIR.RL") + "... found\n" + "Extracting files on this CD... \n\n";
}

ProgramRun RunKorvane(const std::vector<std::string>& args, const std::filesystem::path& where) {
  return testkit::RunProgram(KORVANE_PATH, args, where);
}

}  // namespace korvane_test
