// Reading the archive name index from a file.
#include "extractor/archive_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "testkit/run_program.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testkit::TempDir;

struct IndexRun {
  ArchiveNameTable table;
  std::string output;
  std::string failure;  // empty when the build finished
};

IndexRun BuildFrom(const std::string& content) {
  TempDir dir;
  const std::string path = (dir.path / "GJD.GJD").string();
  testkit::WriteFile(path, content);
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(path, platform::Sharing::kReadersAndWriters, file),
            platform::OpenStatus::kOpened);
  IndexRun run;
  platform::Console console{&run.output};
  CdFile index = InFolder(std::move(file));
  try {
    BuildArchiveNameTable(index, run.table, console);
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
  EXPECT_EQ(run.output, testkit::HostLines("Building GJD index... finished\n"));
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

// Takes one whole line (without its line feed) apart and stores its name, as a file's line is.
void StoreIndexLine(std::string_view line, ArchiveNameTable& table) {
  IndexLineReader reader;
  FeedIndexLine(reader, line);
  EndIndexLine(reader, "GJD.GJD", table);
}

TEST(ArchiveIndexTest, AFailedLineStoresNothing) {
  ArchiveNameTable table;
  EXPECT_THROW(StoreIndexLine("X.GJD 9x", table), std::runtime_error);
  StoreIndexLine("Y.GJD 9", table);
  EXPECT_THROW(StoreIndexLine("Z.GJD 9 ", table), std::runtime_error);
  EXPECT_EQ(ArchiveName(table, 9), "Y.GJD");
}

// What one line does to an empty table: the entry it fills, or the failure's message.
struct LineResult {
  ArchiveNameTable table;
  std::string failure;
};

LineResult TakeLine(const std::vector<std::string_view>& pieces) {
  LineResult result;
  IndexLineReader reader;
  try {
    for (const std::string_view piece : pieces) FeedIndexLine(reader, piece);
    EndIndexLine(reader, "GJD.GJD", result.table);
  } catch (const std::runtime_error& failure) {
    result.failure = failure.what();
  }
  return result;
}

// Each line fed in two pieces cut at every offset, and byte by byte, gives what the whole line
// gives: the cuts fall between sign and digits, inside "0x", between the spaces, at the NUL and
// on both sides of the 80 bytes the message shows.
TEST(ArchiveIndexTest, ALineCutAnywhereGivesWhatTheWholeLineGives) {
  const std::string lines[] = {
      "A.GJD 5",
      "LONGERNAME123.GJD +0x0000FF",
      "B.GJD    +$1f",
      "C.GJD 0X10",
      "D.GJD 0",
      "E.GJD 012",
      "F.GJD 7\0garbage x"s,
      "G.GJD 0x",
      "H.GJD 00x5",
      "I.GJD -2147483649",
      "J.GJD 4294967295",
      "K.GJD 5 ",
      "L.GJD " + std::string(79, ' ') + "x" + std::string(5, 'y'),
      "M.GJD " + std::string(80, '1') + "\0z"s,
      "N.GJD " + std::string(79, '9') + "\0z"s,
      "NO-SPACE-AT-ALL",
      "42",
      " 9",
      "",
  };
  for (const std::string& line : lines) {
    const LineResult whole = TakeLine({line});
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < line.size(); ++i)
      bytes.push_back(std::string_view(line).substr(i, 1));
    const LineResult by_bytes = TakeLine(bytes);
    EXPECT_EQ(by_bytes.failure, whole.failure) << line;
    EXPECT_EQ(by_bytes.table.names, whole.table.names) << line;
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      const std::string_view view = line;
      const LineResult two = TakeLine({view.substr(0, cut), view.substr(cut)});
      EXPECT_EQ(two.failure, whole.failure) << line << " cut at " << cut;
      EXPECT_EQ(two.table.names, whole.table.names) << line << " cut at " << cut;
    }
  }
  // The whole lines themselves, as the conversion and the index rules have them.
  EXPECT_EQ(ArchiveName(TakeLine({"LONGERNAME123.GJD +0x0000FF"}).table, 255), "LONGERNAME12");
  EXPECT_EQ(TakeLine({"L.GJD " + std::string(79, ' ') + "x" + std::string(5, 'y')}).failure,
            "'" + std::string(79, ' ') + "x...' is not a valid integer value in GJD.GJD");
  EXPECT_EQ(TakeLine({"M.GJD " + std::string(80, '1') + "\0z"s}).failure,
            "'" + std::string(80, '1') + "...' is not a valid integer value in GJD.GJD");
  EXPECT_EQ(TakeLine({"N.GJD " + std::string(79, '9') + "\0z"s}).failure,
            "'" + std::string(79, '9') + "' is not a valid integer value in GJD.GJD");
  EXPECT_EQ(ArchiveName(TakeLine({"F.GJD 7\0garbage x"s}).table, 7), "F.GJD");
  const LineResult zero = TakeLine({"D.GJD 0"});
  EXPECT_EQ(zero.failure, "");
  EXPECT_EQ(zero.table.names, ArchiveNameTable{}.names);
  EXPECT_EQ(ArchiveName(TakeLine({"42"}).table, 42), "");
  EXPECT_EQ(TakeLine({"H.GJD 00x5"}).failure, "'00x5' is not a valid integer value in GJD.GJD");
}

// A reader used for one line starts the next afresh, after a stored line and after a failed one.
TEST(ArchiveIndexTest, EachLineStartsAfresh) {
  ArchiveNameTable table;
  IndexLineReader reader;
  FeedIndexLine(reader, "FIRST.GJD -");
  EXPECT_THROW(EndIndexLine(reader, "GJD.GJD", table), std::runtime_error);
  FeedIndexLine(reader, "8");
  EndIndexLine(reader, "GJD.GJD", table);
  EXPECT_EQ(ArchiveName(table, 8), "");  // no space: an empty name, not "FIRST.GJD"
  FeedIndexLine(reader, "SECOND.GJD 0x");
  FeedIndexLine(reader, "9");
  EndIndexLine(reader, "GJD.GJD", table);
  EXPECT_EQ(ArchiveName(table, 9), "SECOND.GJD");
}

}  // namespace
}  // namespace korvane
