// The extractor on index lines far longer than any real one: a line of a gigabyte (a sparse run of
// NUL bytes after its number) and one with 64 MiB of spaces before its number. Both are taken
// apart as they stream in, so the whole run fits in 16 MiB of address space, where gathering a
// line whole would run out of memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kGigabyte = std::uintmax_t{1} << 30;
constexpr std::size_t kSpaces = std::size_t{64} << 20;

// Appends `count` bytes to the file without writing them: the file system keeps a hole, which
// reads as NUL bytes.
void AppendHole(const fs::path& path, std::uintmax_t count) {
  fs::resize_file(path, fs::file_size(path) + count);
}

void Append(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

TEST(LongIndexLines, AGigabyteLineAndAMegabyteRunOfSpacesNeedLittleMemory) {
  if (RunsThroughPrefix()) GTEST_SKIP() << "resource limits cannot reach an emulated program";
  testkit::TempDir dir;
  const fs::path cd = dir.path / "cd";
  const std::vector<Record> records = {{0, 1, 5, "A.OUT"}, {1, 1, 7, "B.OUT"}};
  WriteCd(cd, "", DirectoryText(records), {{"A.GJD", "a"}, {"B.GJD", "bb"}});
  const fs::path index = cd / "GROOVIE" / "GJD.GJD";
  Append(index, "A.GJD 5");  // the number ends at the first of a gigabyte of NUL bytes
  AppendHole(index, kGigabyte);
  Append(index, "\nB.GJD" + std::string(kSpaces, ' ') + "7\n");
  fs::create_directories(dir.path / "out");
  const ProgramRun run =
      RunLimited("ulimit -v 16384", KORVANE_PATH, {cd.string()}, dir.path / "out");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, KorvaneOpening(cd.string() + "/") + "Extracting " + Field("A.OUT") +
                         " from A.GJD... finished\nExtracting " + Field("B.OUT") +
                         " from B.GJD... finished\n\n2 files extracted\n");
  EXPECT_EQ(testkit::ReadFile(dir.path / "out" / "B.OUT"), "b");
}

TEST(LongIndexLines, AGigabyteLineThatDoesNotConvertFailsOnItsLineFeedOnly) {
  if (RunsThroughPrefix()) GTEST_SKIP() << "resource limits cannot reach an emulated program";
  testkit::TempDir dir;
  const fs::path cd = dir.path / "cd";
  WriteCd(cd, "", DirectoryText({}), {});
  const fs::path index = cd / "GROOVIE" / "GJD.GJD";
  const std::string root = cd.string() + "/";
  // Without its line feed the line is no line at all, so nothing fails.
  Append(index, "A.GJD 5x");
  AppendHole(index, kGigabyte);
  fs::create_directories(dir.path / "out");
  const ProgramRun unended =
      RunLimited("ulimit -v 16384", KORVANE_PATH, {cd.string()}, dir.path / "out");
  EXPECT_EQ(unended.out, KorvaneOpening(root) + "\n0 files extracted\n");
  Append(index, "\n");
  const ProgramRun ended =
      RunLimited("ulimit -v 16384", KORVANE_PATH, {cd.string()}, dir.path / "out");
  EXPECT_EQ(ended.exit_status, 0);
  EXPECT_EQ(ended.out,
            korvane_test::kBanner + "Opening GJD index file " + index.string() +
                "... found\nBuilding GJD index... '5x' is not a valid integer value in " +
                index.string() + "\n");
}

}  // namespace
}  // namespace faults
