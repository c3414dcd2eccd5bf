// End-to-end runs of Morlap on its command line and inputs: matching, files that are not movies,
// outputs that cannot be created, and failures that end the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/expander/movie_fixture.h"

namespace morlap_test {
namespace {

namespace fs = std::filesystem;

struct InputCase {
  const char* name;
  std::vector<std::pair<std::string, Bytes>> files;
  std::vector<std::string> folders;
  std::vector<std::string> fifos;
  std::vector<std::string> args;
  std::string out;
};

const Bytes kValidMovie = Movie({});

const InputCase kInputCases[] = {
    {"NoArgument", {}, {}, {}, {}, "Incorrect number of parameters\n"},
    {"TwoArguments",
     {{"M.ROQ", Movie({Block(0x1012, 0, Text("x"))})}},
     {},
     {},
     {"M.ROQ", "M.ROQ"},
     "Incorrect number of parameters\n"},
    {"NothingMatches", {{"NOTES.TXT", kValidMovie}}, {}, {}, {"*.roq"}, "*.roq not found\n"},
    {"OnlyFoldersMatch", {}, {"A.ROQ", "B.ROQ"}, {}, {"*.ROQ"}, "*.ROQ not found\n"},
    {"FolderThatIsNotThere", {}, {}, {}, {"gone/*.ROQ"}, "gone/*.ROQ not found\n"},
    {"EmptyArgument", {}, {}, {}, {""}, " not found\n"},
    {"FiveBytes",
     {{"S.ROQ", {0x84, 0x10, 0, 0, 0}}},
     {},
     {},
     {"S.ROQ"},
     "S.ROQ is not a valid ROL/ROQ/RNR file\n"},
    {"SevenBytesThatBeginRight",
     {{"S.ROQ", {0x84, 0x10, 0, 0, 0, 0, 0}}},
     {},
     {},
     {"S.ROQ"},
     "S.ROQ is not a valid ROL/ROQ/RNR file\n"},
    {"WrongSecondByte",
     {{"S.ROQ", {0x84, 0x11, 0, 0, 0, 0, 0, 0}}},
     {},
     {},
     {"S.ROQ"},
     "S.ROQ is not a valid ROL/ROQ/RNR file\n"},
    {"Fifo", {}, {}, {"P.ROQ"}, {"P.ROQ"}, "P.ROQ not accessible\n"},
    {"CaseInsensitiveSortedWithPrefix",
     {{"sub/b.roq", kValidMovie},
      {"sub/A.ROQ", kValidMovie},
      {"sub/c.roq.txt", kValidMovie},
      {"sub/.hidden.Roq", kValidMovie},
      {"C.ROQ", kValidMovie}},
     {"sub/d.roq"},
     {"sub/p.roq"},
     {"sub/*.roq"},
     "Expanding sub/.hidden.Roq ...\nExpanding sub/A.ROQ ...\nExpanding sub/b.roq ...\n"
     "sub/p.roq not accessible\n"},
    {"QuestionMarkIsOneCharacter",
     {{"A.ROQ", kValidMovie}, {"AB.ROQ", kValidMovie}, {"[A].ROQ", kValidMovie}},
     {},
     {},
     {"?.ROQ"},
     "Expanding A.ROQ ...\n"},
    {"BracketIsLiteral",
     {{"A.ROQ", kValidMovie}, {"[A].ROQ", kValidMovie}},
     {},
     {},
     {"[A].*"},
     "Expanding [A].ROQ ...\n"},
    {"BadMovieBetweenGoodOnes",
     {{"1.ROQ", Movie({Block(0x1012, 0, Text("a")), {0x12}})},
      {"2.ROQ", Text("not a movie")},
      {"3.ROQ", Movie({Block(0x1012, 0, Text("b"))})}},
     {},
     {},
     {"*"},
     "Expanding 1.ROQ ...\n  Warning: block cut short by end of file\n  1 video frame(s) found\n"
     "2.ROQ is not a valid ROL/ROQ/RNR file\n"
     "Expanding 3.ROQ ...\n  1 video frame(s) found\n"},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class InputCheck : public testing::TestWithParam<InputCase> {};

TEST_P(InputCheck, PrintsItsVerdicts) {
  const InputCase& c = GetParam();
  testing_support::TempDir dir;
  for (const auto& [name, bytes] : c.files) {
    fs::create_directories((dir.path / name).parent_path());
    testing_support::WriteFile(dir.path / name, bytes);
  }
  for (const std::string& name : c.folders) fs::create_directories(dir.path / name);
  for (const std::string& name : c.fifos) ASSERT_EQ(::mkfifo((dir.path / name).c_str(), 0644), 0);
  const testing_support::ProgramRun run = RunMorlap(c.args, dir.path);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Morlap, InputCheck, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST(MorlapInputs, TwoMoviesEachNumberTheirFramesFromZero) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.path / "A.ROQ",
                             Movie({Block(0x1012, 0, Text("a0")), Block(0x1012, 0, Text("a1"))}));
  testing_support::WriteFile(dir.path / "B.ROQ",
                             Movie({Block(0x1012, 0, Text("b0")), Block(0x1020, 0x8000, {0x01})}));
  const testing_support::ProgramRun run = RunMorlap({"*.ROQ"}, dir.path);
  EXPECT_EQ(run.out,
            "Expanding A.ROQ ...\n  2 video frame(s) found\n"
            "Expanding B.ROQ ...\n  1 video frame(s) found\n  1 audio frame(s) found\n");
  EXPECT_EQ(testing_support::ReadFile(dir.path / "A#0000.jpg"), "a0");
  EXPECT_EQ(testing_support::ReadFile(dir.path / "A#0001.jpg"), "a1");
  EXPECT_EQ(testing_support::ReadFile(dir.path / "B#0000.jpg"), "b0");
  EXPECT_FALSE(fs::exists(dir.path / "A.wav"));
  EXPECT_TRUE(fs::exists(dir.path / "B.wav"));
}

TEST(MorlapInputs, OutputsGoBesideTheMovieWhereverItIsNamedFrom) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path / "run");
  fs::create_directories(dir.path / "GAME.CD");
  const Bytes movie = Movie({Block(0x1012, 0, Text("f"))});
  testing_support::WriteFile(dir.path / "GAME.CD" / "INTRO", movie);
  const fs::path real = fs::canonical(dir.path);
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {"../GAME.CD/INTRO", dir.path / "GAME.CD" / "INTRO#0000.jpg"},
      {(real / "GAME.CD" / "INTRO").string(), dir.path / "GAME.CD" / "INTRO#0000.jpg"},
      {"..//GAME.CD/./INTRO", dir.path / "GAME.CD" / "INTRO#0000.jpg"},
  };
  for (const auto& [arg, frame] : cases) {
    fs::remove(frame);
    const testing_support::ProgramRun run = RunMorlap({arg}, dir.path / "run");
    EXPECT_EQ(run.out, "Expanding " + arg + " ...\n  1 video frame(s) found\n");
    EXPECT_EQ(testing_support::ReadFile(frame), "f") << arg;
  }
}

TEST(MorlapOutputs, AFrameThatCannotBeCreatedKeepsItsNumber) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path / "M#0003.jpg");
  std::vector<Bytes> blocks;
  for (const char* text : {"0", "1", "2", "3", "4"}) blocks.push_back(Block(0x1012, 0, Text(text)));
  testing_support::WriteFile(dir.path / "M.ROQ", Movie(blocks));
  const testing_support::ProgramRun run = RunMorlap({"M.ROQ"}, dir.path);
  EXPECT_EQ(run.out,
            "Expanding M.ROQ ...\n  Error writing JPG file\n  Error writing JPG file\n"
            "  3 video frame(s) found\n");
  EXPECT_EQ(testing_support::ReadFile(dir.path / "M#0002.jpg"), "2");
  EXPECT_FALSE(fs::exists(dir.path / "M#0004.jpg"));
}

TEST(MorlapOutputs, ASoundFileThatCannotBeCreatedIsTriedForEveryBlock) {
  testing_support::TempDir dir;
  fs::create_directories(dir.path / "M.wav");
  testing_support::WriteFile(
      dir.path / "M.ROQ",
      Movie({Block(0x1020, 0x8000, {0x01}), Block(0x1012, 0, Text("i")),
             Block(0x1021, 0x8080, {0x01, 0x01}), Block(0x1012, 0, Text("j"))}));
  const testing_support::ProgramRun run = RunMorlap({"M.ROQ"}, dir.path);
  EXPECT_EQ(run.out,
            "Expanding M.ROQ ...\n  Error writing WAV file\n  Error writing WAV file\n"
            "  2 video frame(s) found\n");
  EXPECT_EQ(testing_support::ReadFile(dir.path / "M#0001.jpg"), "j");
}

TEST(MorlapOutputs, TheMovieIsNeverReplacedByItsOutputs) {
  testing_support::TempDir dir;
  const Bytes movie = Movie(
      {Block(0x1012, 0, Text("i")), Block(0x1020, 0x8000, {0x01}), Block(0x1012, 0, Text("j"))});
  testing_support::WriteFile(dir.path / "M.ROQ", movie);
  fs::create_symlink("M.ROQ", dir.path / "M#0000.jpg");
  fs::create_hard_link(dir.path / "M.ROQ", dir.path / "M.wav");
  const testing_support::ProgramRun run = RunMorlap({"M.ROQ"}, dir.path);
  EXPECT_EQ(run.out,
            "Expanding M.ROQ ...\n  Error writing JPG file\n  Error writing WAV file\n"
            "  Error writing JPG file\n");
  EXPECT_EQ(testing_support::ReadFile(dir.path / "M.ROQ"), AsString(movie));
}

// Writes beyond the size limit fail with "File too large" (the signal for it is ignored).
constexpr const char* kSmallFiles = "trap '' XFSZ; ulimit -f 16";

TEST(MorlapFailures, AFailedFrameWriteEndsTheRunOnStandardError) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.path / "A.ROQ",
                             Movie({Block(0x1012, 0, Text("ok")), Block(0x1012, 0, Bytes(65536, 7)),
                                    Block(0x1012, 0, Text("never"))}));
  testing_support::WriteFile(dir.path / "B.ROQ", Movie({Block(0x1012, 0, Text("b"))}));
  testing_support::ProgramRun run;
  if (!RunMorlapLimited(kSmallFiles, {"*.ROQ"}, dir.path, run)) GTEST_SKIP();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "Expanding A.ROQ ...\n");
  const std::string frame = (fs::canonical(dir.path) / "A#0001.jpg").string();
  EXPECT_EQ(run.err, "Morlap: cannot write " + frame + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_FALSE(fs::exists(dir.path / "A#0002.jpg"));
  EXPECT_FALSE(fs::exists(dir.path / "B#0000.jpg"));
}

TEST(MorlapFailures, AFailedSoundAppendIsReportedAndNotCounted) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.path / "M.ROQ",
                             Movie({Block(0x1020, 0x8000, Bytes(100000, 0)),
                                    Block(0x1012, 0, Text("i")), Block(0x1020, 0x8000, {0x01})}));
  testing_support::ProgramRun run;
  if (!RunMorlapLimited(kSmallFiles, {"M.ROQ"}, dir.path, run)) GTEST_SKIP();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "Expanding M.ROQ ...\n  Error writing WAV file\n  Error writing WAV file\n"
            "  1 video frame(s) found\n");
  // The sizes still describe what the file holds.
  const std::string wav = testing_support::ReadFile(dir.path / "M.wav");
  ASSERT_GT(wav.size(), 44u);
  Bytes riff_size;
  testing_support::AppendU32(riff_size, static_cast<std::uint32_t>(wav.size() - 8));
  EXPECT_EQ(wav.substr(4, 4), AsString(riff_size));
}

// Size fields of 4 GiB on a short file allocate nothing by their size: the whole run fits in
// 16 MiB of address space.
TEST(MorlapFailures, HugeSizeFieldsNeedLittleMemory) {
  testing_support::TempDir dir;
  const std::uint32_t huge = 0xFFFFFFF0;
  testing_support::WriteFile(dir.path / "1.ROQ",
                             Movie({BlockWithSize(0x1012, huge, 0, Text("j"))}));
  testing_support::WriteFile(dir.path / "2.ROQ", Movie({BlockWithSize(0x1020, huge, 0, {1})}));
  testing_support::WriteFile(dir.path / "3.ROQ", Movie({BlockWithSize(0x1021, huge, 0, {1, 2})}));
  testing_support::ProgramRun run;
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
