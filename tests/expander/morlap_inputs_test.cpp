// End-to-end runs of Morlap on its command line and inputs, alike on every host: matching, files
// that are not movies, and outputs that cannot be created.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/expander/movie_fixture.h"

namespace morlap_test {
namespace {

namespace fs = std::filesystem;
using testkit::HostLines;
using testkit::HostPath;

// Each case is one run: PrintsItsVerdicts writes the files, makes the folders, passes the args to
// Morlap in that directory and compares standard output with out as a whole. out is written with
// "\n" and goes through HostLines before the comparison, while arguments and expected lines that
// contain a path use HostPath to get the host's separator.
struct InputCase {
  const char* name;
  std::vector<std::pair<std::string, Bytes>> files;  // paths written with "/"
  std::vector<std::string> folders;
  std::vector<std::string> args;
  std::string out;
};

// A start block and nothing after it, the shortest input accepted as a movie: it prints its
// "Expanding" line and no counts. It has to stay above kInputCases, which copies it while that
// table is initialized.
const Bytes kValidMovie = Movie({});

const InputCase kInputCases[] = {
    {"NoArgument", {}, {}, {}, "Incorrect number of parameters\n"},
    {"TwoArguments",
     {{"M.ROQ", Movie({Block(0x1012, 0, Text("x"))})}},
     {},
     {"M.ROQ", "M.ROQ"},
     "Incorrect number of parameters\n"},
    {"NothingMatches", {{"NOTES.TXT", kValidMovie}}, {}, {"*.roq"}, "*.roq not found\n"},
    {"OnlyFoldersMatch", {}, {"A.ROQ", "B.ROQ"}, {"*.ROQ"}, "*.ROQ not found\n"},
    {"FolderThatIsNotThere",
     {},
     {},
     {HostPath("gone/*.ROQ")},
     HostPath("gone/*.ROQ") + " not found\n"},
    {"EmptyArgument", {}, {}, {""}, " not found\n"},
    {"FiveBytes",
     {{"S.ROQ", {0x84, 0x10, 0, 0, 0}}},
     {},
     {"S.ROQ"},
     "S.ROQ is not a valid ROL/ROQ/RNR file\n"},
    {"SevenBytesThatBeginRight",
     {{"S.ROQ", {0x84, 0x10, 0, 0, 0, 0, 0}}},
     {},
     {"S.ROQ"},
     "S.ROQ is not a valid ROL/ROQ/RNR file\n"},
    {"WrongSecondByte",
     {{"S.ROQ", {0x84, 0x11, 0, 0, 0, 0, 0, 0}}},
     {},
     {"S.ROQ"},
     "S.ROQ is not a valid ROL/ROQ/RNR file\n"},
    {"CaseInsensitiveSortedWithPrefix",
     {{"sub/b.roq", kValidMovie},
      {"sub/A.ROQ", kValidMovie},
      {"sub/c.roq.txt", kValidMovie},
      {"sub/.hidden.Roq", kValidMovie},
      {"C.ROQ", kValidMovie}},
     {"sub/d.roq"},
     {HostPath("sub/*.roq")},
     "Expanding " + HostPath("sub/.hidden.Roq") + " ...\nExpanding " + HostPath("sub/A.ROQ") +
         " ...\nExpanding " + HostPath("sub/b.roq") + " ...\n"},
    {"QuestionMarkIsOneCharacter",
     {{"A.ROQ", kValidMovie}, {"AB.ROQ", kValidMovie}, {"[A].ROQ", kValidMovie}},
     {},
     {"?.ROQ"},
     "Expanding A.ROQ ...\n"},
    {"BracketIsLiteral",
     {{"A.ROQ", kValidMovie}, {"[A].ROQ", kValidMovie}},
     {},
     {"[A].*"},
     "Expanding [A].ROQ ...\n"},
    {"BadMovieBetweenGoodOnes",
     {{"1.ROQ", Movie({Block(0x1012, 0, Text("a")), {0x12}})},
      {"2.ROQ", Text("not a movie")},
      {"3.ROQ", Movie({Block(0x1012, 0, Text("b"))})}},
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
  testkit::TempDir dir;
  // Nothing has made the folder sub at this point, so names such as "sub/b.roq" need WriteFile to
  // create it.
  for (const auto& [name, bytes] : c.files) testkit::WriteFile(dir.path / name, bytes);
  for (const std::string& name : c.folders) fs::create_directories(dir.path / name);
  const testkit::ProgramRun run = RunMorlap(c.args, dir.path);
  // Rejected input is no failure of the program: a wrong argument count or a file that is no movie
  // also ends with status 0 and leaves standard error empty.
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, HostLines(c.out));
}

INSTANTIATE_TEST_SUITE_P(Morlap, InputCheck, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase>& case_info) {
                           // googletest accepts only letters, digits and underscores here, and no
                           // name twice, so a new case needs a unique name without spaces or
                           // dashes.
                           return std::string(case_info.param.name);
                         });

// Spaces, quotes and backslashes reach the program as one argument, unchanged.
TEST(MorlapInputs, TheArgumentArrivesWhole) {
  // The folder stays empty, so each argument ends in "not found", and that line echoes the text as
  // the program received it.
  testkit::TempDir dir;
  for (const std::string arg : {"a b", "a\"b", "a\\\"b\\", "x y\\\\", "tab\there", "\"q\""}) {
    const testkit::ProgramRun run = RunMorlap({arg}, dir.path);
    EXPECT_EQ(run.out, HostLines(arg + " not found\n")) << arg;
  }
}

TEST(MorlapInputs, TwoMoviesEachNumberTheirFramesFromZero) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.path / "A.ROQ",
                     Movie({Block(0x1012, 0, Text("a0")), Block(0x1012, 0, Text("a1"))}));
  testkit::WriteFile(dir.path / "B.ROQ",
                     Movie({Block(0x1012, 0, Text("b0")), Block(0x1020, 0x8000, {0x01})}));
  const testkit::ProgramRun run = RunMorlap({"*.ROQ"}, dir.path);
  EXPECT_EQ(run.out,
            HostLines("Expanding A.ROQ ...\n  2 video frame(s) found\n"
                      "Expanding B.ROQ ...\n  1 video frame(s) found\n  1 audio frame(s) found\n"));
  EXPECT_EQ(testkit::ReadFile(dir.path / "A#0000.jpg"), "a0");
  EXPECT_EQ(testkit::ReadFile(dir.path / "A#0001.jpg"), "a1");
  // A frame counter carried over from A.ROQ would have put b0 into B#0002.jpg.
  EXPECT_EQ(testkit::ReadFile(dir.path / "B#0000.jpg"), "b0");
  // A.ROQ has no sound block, and without one no WAV file is made.
  EXPECT_FALSE(fs::exists(dir.path / "A.wav"));
  EXPECT_TRUE(fs::exists(dir.path / "B.wav"));
}

TEST(MorlapOutputs, NoOutputReplacesAMovieStillToBeExpanded) {
  // B.ROQ's sound would be B.wav, a movie of the same run: it is left for its own turn, as a
  // sound file that cannot be created. A.wav of the first run is no movie: the second run
  // replaces it, and every earlier frame, as any output.
  testkit::TempDir dir;
  const Bytes later = Movie({Block(0x1012, 0, Text("w0"))});
  testkit::WriteFile(dir.path / "A.ROQ",
                     Movie({Block(0x1012, 0, Text("a0")), Block(0x1020, 0x8000, {0x01})}));
  testkit::WriteFile(dir.path / "B.ROQ",
                     Movie({Block(0x1012, 0, Text("b0")), Block(0x1020, 0x8000, {0x01})}));
  testkit::WriteFile(dir.path / "B.wav", later);
  // The pattern also fits A.wav, which appears during this run, but no line names it: the matches
  // are settled before the first movie is expanded.
  const std::string expected =
      "Expanding A.ROQ ...\n  1 video frame(s) found\n  1 audio frame(s) found\n"
      "Expanding B.ROQ ...\n  Error writing WAV file\n  1 video frame(s) found\n"
      "Expanding B.wav ...\n  1 video frame(s) found\n";
  const testkit::ProgramRun first = RunMorlap({"*"}, dir.path);
  EXPECT_EQ(first.out, HostLines(expected));
  EXPECT_EQ(testkit::ReadFile(dir.path / "B.wav"), AsString(later));
  const std::string sound = testkit::ReadFile(dir.path / "A.wav");
  EXPECT_GT(sound.size(), 44u);
  // Changed on purpose, so that finding "a0" again below proves the second run wrote the frame
  // anew.
  testkit::WriteFile(dir.path / "A#0000.jpg", "other bytes");
  const testkit::ProgramRun second = RunMorlap({"*"}, dir.path);
  // The outputs of the first run are now matches themselves and are turned down as movies. "#"
  // sorts before ".", which puts A#0000.jpg ahead of A.ROQ. B#0000.jpg is listed once because
  // B.ROQ and B.wav share the stem B and so the name of their first frame.
  EXPECT_EQ(second.out,
            HostLines("A#0000.jpg is not a valid ROL/ROQ/RNR file\n"
                      "Expanding A.ROQ ...\n  1 video frame(s) found\n  1 audio frame(s) found\n"
                      "A.wav is not a valid ROL/ROQ/RNR file\n"
                      "B#0000.jpg is not a valid ROL/ROQ/RNR file\n"
                      "Expanding B.ROQ ...\n  Error writing WAV file\n  1 video frame(s) found\n"
                      "Expanding B.wav ...\n  1 video frame(s) found\n"));
  // Equal bytes show that the sound file was started afresh; appending to the old one would have
  // made it longer.
  EXPECT_EQ(testkit::ReadFile(dir.path / "A.wav"), sound);
  EXPECT_EQ(testkit::ReadFile(dir.path / "A#0000.jpg"), "a0");
  EXPECT_EQ(testkit::ReadFile(dir.path / "B.wav"), AsString(later));
}

TEST(MorlapInputs, OutputsGoBesideTheMovieWhereverItIsNamedFrom) {
  testkit::TempDir dir;
  fs::create_directories(dir.path / "run");
  // The dot is in the folder's name and the movie has none. Cutting the extension at the last dot
  // of the whole path would turn ../GAME.CD/INTRO into ../GAME#0000.jpg.
  fs::create_directories(dir.path / "GAME.CD");
  const Bytes movie = Movie({Block(0x1012, 0, Text("f"))});
  testkit::WriteFile(dir.path / "GAME.CD" / "INTRO", movie);
  const fs::path real = fs::canonical(dir.path);
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {HostPath("../GAME.CD/INTRO"), dir.path / "GAME.CD" / "INTRO#0000.jpg"},
      {(real / "GAME.CD" / "INTRO").string(), dir.path / "GAME.CD" / "INTRO#0000.jpg"},
      {HostPath("..//GAME.CD/./INTRO"), dir.path / "GAME.CD" / "INTRO#0000.jpg"},
  };
  for (const auto& [arg, frame] : cases) {
    // All the cases share one frame path, so a frame left by the case before would hide a failure.
    fs::remove(frame);
    const testkit::ProgramRun run = RunMorlap({arg}, dir.path / "run");
    // The path is echoed as it was typed, with "..//" and "/./" left in.
    EXPECT_EQ(run.out, HostLines("Expanding " + arg + " ...\n  1 video frame(s) found\n"));
    EXPECT_EQ(testkit::ReadFile(frame), "f") << arg;
  }
}

TEST(MorlapOutputs, AFrameThatCannotBeCreatedKeepsItsNumber) {
  testkit::TempDir dir;
  // A folder of that name keeps the fourth frame from being created.
  fs::create_directories(dir.path / "M#0003.jpg");
  std::vector<Bytes> blocks;
  for (const char* text : {"0", "1", "2", "3", "4"}) blocks.push_back(Block(0x1012, 0, Text(text)));
  testkit::WriteFile(dir.path / "M.ROQ", Movie(blocks));
  const testkit::ProgramRun run = RunMorlap({"M.ROQ"}, dir.path);
  // Frames 0 to 2 are written. Block "3" fails on M#0003.jpg and the number does not advance, so
  // block "4" tries the same name and fails too: two error lines, a count of 3 and no M#0004.jpg.
  EXPECT_EQ(run.out,
            HostLines("Expanding M.ROQ ...\n  Error writing JPG file\n  Error writing JPG file\n"
                      "  3 video frame(s) found\n"));
  EXPECT_EQ(testkit::ReadFile(dir.path / "M#0002.jpg"), "2");
  EXPECT_FALSE(fs::exists(dir.path / "M#0004.jpg"));
}

// The warning on a block's header comes before the line of its outcome, also where the WAV file
// that block would open cannot be created.
TEST(MorlapOutputs, ASoundFileThatCannotBeCreatedIsTriedForEveryBlock) {
  testkit::TempDir dir;
  fs::create_directories(dir.path / "M.wav");
  testkit::WriteFile(dir.path / "M.ROQ",
                     Movie({Block(0x1020, 0x8000, {0x01}), Block(0x1012, 0, Text("i")),
                            Block(0x5421, 0x8080, {0x01, 0x01}), Block(0x1012, 0, Text("j"))}));
  const testkit::ProgramRun run = RunMorlap({"M.ROQ"}, dir.path);
  // 84 is 0x54, the high byte of the ID 0x5421, where the other blocks have 0x10. The block is
  // still handled as sound, hence its own WAV error after the warning. With neither sound block
  // written, the audio count line is missing.
  EXPECT_EQ(run.out, HostLines("Expanding M.ROQ ...\n  Error writing WAV file\n"
                               "Warning: Unexpected ID value of 84\n  Error writing WAV file\n"
                               "  2 video frame(s) found\n"));
  // Failed sound blocks take no frame number, so the second picture is still number 1.
  EXPECT_EQ(testkit::ReadFile(dir.path / "M#0001.jpg"), "j");
}

}  // namespace
}  // namespace morlap_test
