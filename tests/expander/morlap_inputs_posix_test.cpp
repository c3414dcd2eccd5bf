// End-to-end runs of Morlap that need a POSIX host: FIFOs among the matches, links to the movie,
// and limits set by the shell that make writes and allocations fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/expander/movie_fixture.h"

namespace morlap_test {
namespace {

namespace fs = std::filesystem;

// Runs Morlap through /bin/sh after `limits` (shell commands such as "ulimit -f 16"); false when
// the programs run through a prefix such as an emulator, where the shell cannot wrap them.
bool RunMorlapLimited(std::string_view limits, const std::vector<std::string>& args,
                      const std::filesystem::path& dir, testkit::ProgramRun& run) {
  const char* prefix = std::getenv("TEST_RUNNER_PREFIX");
  if (prefix != nullptr && *prefix != '\0') return false;
  std::vector<std::string> shell_args = {"-c", std::string(limits) + "; exec \"$0\" \"$@\"",
                                         MORLAP_PATH};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  run = testkit::RunProgram("/bin/sh", shell_args, dir);
  return true;
}

TEST(MorlapInputs, AFifoMatchesButIsNotAccessible) {
  testkit::TempDir dir;
  fs::create_directories(dir.path / "sub");
  testkit::WriteFile(dir.path / "sub" / "A.ROQ", Movie({}));
  for (const char* name : {"P.ROQ", "sub/p.roq"}) {
    ASSERT_EQ(::mkfifo((dir.path / name).c_str(), 0644), 0);
  }
  const struct {
    std::string arg;
    std::string out;
  } cases[] = {
      {"P.ROQ", "P.ROQ not accessible\n"},
      {"sub/*.roq", "Expanding sub/A.ROQ ...\nsub/p.roq not accessible\n"},
  };
  for (const auto& c : cases) {
    const testkit::ProgramRun run = RunMorlap({c.arg}, dir.path);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(MorlapOutputs, TheMovieIsNeverReplacedByItsOutputs) {
  testkit::TempDir dir;
  const Bytes movie = Movie(
      {Block(0x1012, 0, Text("i")), Block(0x1020, 0x8000, {0x01}), Block(0x1012, 0, Text("j"))});
  testkit::WriteFile(dir.path / "M.ROQ", movie);
  fs::create_symlink("M.ROQ", dir.path / "M#0000.jpg");
  fs::create_hard_link(dir.path / "M.ROQ", dir.path / "M.wav");
  const testkit::ProgramRun run = RunMorlap({"M.ROQ"}, dir.path);
  EXPECT_EQ(run.out,
            "Expanding M.ROQ ...\n  Error writing JPG file\n  Error writing WAV file\n"
            "  Error writing JPG file\n");
  EXPECT_EQ(testkit::ReadFile(dir.path / "M.ROQ"), AsString(movie));
}

// Runs Morlap so that file permissions bind it: as root without the two capabilities that let
// root read and search any folder. False when that cannot be arranged here.
bool RunMorlapBoundByPermissions(const std::vector<std::string>& args,
                                 const std::filesystem::path& dir, testkit::ProgramRun& run) {
  const char* prefix = std::getenv("TEST_RUNNER_PREFIX");
  if (prefix != nullptr && *prefix != '\0') return false;
  if (::geteuid() != 0) {
    run = RunMorlap(args, dir);
    return true;
  }
  const std::string setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) return false;
  std::vector<std::string> wrapped = {"--inh-caps=-all",
                                      "--bounding-set=-dac_override,-dac_read_search", MORLAP_PATH};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  run = testkit::RunProgram(setpriv, wrapped, dir);
  return true;
}

// A folder that may be entered and written but not read: a name without wildcards is found in
// it as spelled; what needs the listing (a wildcard, another case) finds nothing, and a folder of
// the exact name is no match.
TEST(MorlapInputs, AnExactNameIsFoundInAFolderThatCannotBeListed) {
  testkit::TempDir dir;
  const fs::path locked = dir.path / "locked";
  fs::create_directories(locked / "SUB.ROQ");
  testkit::WriteFile(locked / "INTRO.ROQ", Movie({Block(0x1012, 0, Text("i"))}));
  fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                              fs::perms::group_exec | fs::perms::others_write |
                              fs::perms::others_exec);
  const struct {
    std::string arg;
    std::string out;
  } cases[] = {
      {"locked/*.ROQ", "locked/*.ROQ not found\n"},  // the folder cannot be listed
      {"locked/INTRO.ROQ", "Expanding locked/INTRO.ROQ ...\n  1 video frame(s) found\n"},
      {"locked/intro.roq", "locked/intro.roq not found\n"},
      {"locked/SUB.ROQ", "locked/SUB.ROQ not found\n"},
  };
  for (const auto& c : cases) {
    testkit::ProgramRun run;
    if (!RunMorlapBoundByPermissions({c.arg}, dir.path, run)) {
      fs::permissions(locked, fs::perms::owner_all);
      GTEST_SKIP() << "file permissions cannot bind the program here (an emulator, or root "
                      "without setpriv)";
    }
    EXPECT_EQ(run.exit_status, 0) << c.arg;
    EXPECT_EQ(run.err, "") << c.arg;
    EXPECT_EQ(run.out, c.out);
  }
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(testkit::ReadFile(locked / "INTRO#0000.jpg"), "i");
}

// Writes beyond the size limit fail with "File too large" (the signal for it is ignored).
constexpr const char* kSmallFiles = "trap '' XFSZ; ulimit -f 16";

TEST(MorlapFailures, AFailedFrameWriteEndsTheRunOnStandardError) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.path / "A.ROQ",
                     Movie({Block(0x1012, 0, Text("ok")), Block(0x1012, 0, Bytes(65536, 7)),
                            Block(0x1012, 0, Text("never"))}));
  testkit::WriteFile(dir.path / "B.ROQ", Movie({Block(0x1012, 0, Text("b"))}));
  testkit::ProgramRun run;
  if (!RunMorlapLimited(kSmallFiles, {"*.ROQ"}, dir.path, run)) GTEST_SKIP();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Expanding A.ROQ ...\n");
  const std::string frame = (fs::canonical(dir.path) / "A#0001.jpg").string();
  EXPECT_EQ(run.err, "Morlap: cannot write " + frame + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_FALSE(fs::exists(dir.path / "A#0002.jpg"));
  EXPECT_FALSE(fs::exists(dir.path / "B#0000.jpg"));
}

TEST(MorlapFailures, AFailedSoundAppendIsReportedAndNotCounted) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.path / "M.ROQ",
                     Movie({Block(0x1020, 0x8000, Bytes(100000, 0)), Block(0x1012, 0, Text("i")),
                            Block(0x1020, 0x8000, {0x01})}));
  testkit::ProgramRun run;
  if (!RunMorlapLimited(kSmallFiles, {"M.ROQ"}, dir.path, run)) GTEST_SKIP();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  // The failed block's samples are cut away again, so the next block fits under the limit and
  // counts.
  EXPECT_EQ(run.out,
            "Expanding M.ROQ ...\n  Error writing WAV file\n"
            "  1 video frame(s) found\n  1 audio frame(s) found\n");
  // The file holds the header and the last block's one stereo sample, and its sizes say so.
  const std::string wav = testkit::ReadFile(dir.path / "M.wav");
  ASSERT_EQ(wav.size(), 44u + 4u);
  Bytes riff_size;
  testkit::AppendU32(riff_size, static_cast<std::uint32_t>(wav.size() - 8));
  EXPECT_EQ(wav.substr(4, 4), AsString(riff_size));
}

// Size fields of 4 GiB on a short file allocate nothing by their size: the whole run fits in
// 16 MiB of address space.
TEST(MorlapFailures, HugeSizeFieldsNeedLittleMemory) {
  testkit::TempDir dir;
  const std::uint32_t huge = 0xFFFFFFF0;
  testkit::WriteFile(dir.path / "1.ROQ", Movie({BlockWithSize(0x1012, huge, 0, Text("j"))}));
  testkit::WriteFile(dir.path / "2.ROQ", Movie({BlockWithSize(0x1020, huge, 0, {1})}));
  testkit::WriteFile(dir.path / "3.ROQ", Movie({BlockWithSize(0x1021, huge, 0, {1, 2})}));
  testkit::ProgramRun run;
  if (!RunMorlapLimited("ulimit -v 16384", {"*.ROQ"}, dir.path, run)) GTEST_SKIP();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  const std::string cut = "  Warning: block cut short by end of file\n";
  EXPECT_EQ(run.out, "Expanding 1.ROQ ...\n" + cut + "  1 video frame(s) found\n" +
                         "Expanding 2.ROQ ...\n" + cut + "  1 audio frame(s) found\n" +
                         "Expanding 3.ROQ ...\n" + cut + "  1 audio frame(s) found\n");
}

}  // namespace
}  // namespace morlap_test
