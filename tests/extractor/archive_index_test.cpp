// Reading the archive name index from a file.
#include "extractor/archive_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/file.h"
#include "tests/support/run_program.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testing_support::TempDir;

struct IndexRun {
  ArchiveNameTable table;
  std::string output;
  std::string failure;  // empty when the build finished
};

IndexRun BuildFrom(const std::string& content) {
  TempDir dir;
  const std::string path = (dir.path / "GJD.GJD").string();
  testing_support::WriteFile(path, content);
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(path, platform::Sharing::kReadersAndWriters, file),
            platform::OpenStatus::kOpened);
  IndexRun run;
  platform::Console console{&run.output};
  try {
    BuildArchiveNameTable(file, run.table, console);
  } catch (const std::runtime_error& failure) {
    run.failure = failure.what();
  }
  return run;
}

TEST(ArchiveIndexTest, FillsNamedEntriesAndLeavesTheOthersEmpty) {
  const IndexRun run = BuildFrom(
      "A.GJD 1\n"
      "LONGERNAME123.GJD 2\n"  // cut to 12 characters
      "12 34\n"                // name "12" in entry 34
      "35\n"                   // no space: an empty name in entry 35
      "B.GJD  5\n"             // the number's leading spaces are skipped
      "C.GJD 6\0junk\n"s       // the number ends at its NUL
      "D.GJD 255\n"
      "E.GJD 0\n"  // numbers outside 1 to 255 name nothing
      "F.GJD 256\n"
      "G.GJD -1\n"
      "A2.GJD 1\n"    // a later line replaces the earlier name
      "TAIL.GJD 7");  // no line feed: not a line
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.output, testing_support::HostLines("Building GJD index... finished\n"));
  EXPECT_EQ(ArchiveName(run.table, 1), "A2.GJD");
  EXPECT_EQ(ArchiveName(run.table, 2), "LONGERNAME12");
  EXPECT_EQ(ArchiveName(run.table, 34), "12");
  EXPECT_EQ(ArchiveName(run.table, 35), "");
  EXPECT_EQ(ArchiveName(run.table, 5), "B.GJD");
  EXPECT_EQ(ArchiveName(run.table, 6), "C.GJD");
  EXPECT_EQ(ArchiveName(run.table, 255), "D.GJD");
  EXPECT_EQ(ArchiveName(run.table, 7), "");
  EXPECT_EQ(ArchiveName(run.table, 0), "");
  EXPECT_EQ(ArchiveName(run.table, 256), "");
  EXPECT_EQ(ArchiveName(run.table, 65535), "");
}

TEST(ArchiveIndexTest, ABadNumberStopsTheBuildOnItsLine) {
  struct Case {
    std::string content;
    std::string shown;  // the number text as the message shows it
  };
  const Case cases[] = {
      {"A.GJD 1\r\nB.GJD 2\r\n", "1\r"},
      {"A.GJD " + std::string(100, '7') + "\n", std::string(80, '7') + "..."},
      {"A.GJD 1\n\nB.GJD 2\n", ""},
      {"A.GJD one\n", "one"},
      {"A.GJD 1 2\n", "1 2"},
  };
  for (const Case& c : cases) {
    const IndexRun run = BuildFrom(c.content);
    EXPECT_EQ(run.output, "Building GJD index... ") << c.shown;
    EXPECT_TRUE(run.failure.starts_with("'" + c.shown + "' is not a valid integer value in "))
        << run.failure;
  }
}

TEST(ArchiveIndexTest, AFailedLineStoresNothing) {
  ArchiveNameTable table;
  EXPECT_THROW(StoreIndexLine("X.GJD 9x", "GJD.GJD", table), std::runtime_error);
  StoreIndexLine("Y.GJD 9", "GJD.GJD", table);
  EXPECT_THROW(StoreIndexLine("Z.GJD 9 ", "GJD.GJD", table), std::runtime_error);
  EXPECT_EQ(ArchiveName(table, 9), "Y.GJD");
}

}  // namespace
}  // namespace korvane
