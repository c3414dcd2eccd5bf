// End-to-end runs of Morlap as a Windows program: the prefix up to the last ":", "\" or "/",
// drive-relative patterns, movies held open for writing, hidden and system files, and CR LF line
// ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/expander/movie_fixture.h"

namespace morlap_test {
namespace {

namespace fs = std::filesystem;
using testkit::HostLines;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

// A handle the test holds open on a movie while Morlap runs.
struct HeldOpen {
  HeldOpen(const fs::path& path, DWORD access, DWORD share)
      : handle(::CreateFileA(path.string().c_str(), access, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  HANDLE handle;
};

const Bytes kOneFrame = Movie({Block(0x1012, 0, Text("f"))});

TEST(MorlapWindows, LinesEndInCrLf) {
  TempDir dir;
  EXPECT_EQ(RunMorlap({}, dir.path).out, "Incorrect number of parameters\r\n");
  WriteFile(dir.path / "M.ROQ", kOneFrame);
  EXPECT_EQ(RunMorlap({"M.ROQ"}, dir.path).out,
            "Expanding M.ROQ ...\r\n  1 video frame(s) found\r\n");
}

TEST(MorlapWindows, ThePrefixEndsAtTheLastColonBackslashOrSlash) {
  TempDir dir;
  WriteFile(dir.path / "sub" / "A.ROQ", kOneFrame);
  WriteFile(dir.path / "C.ROQ", kOneFrame);
  const std::string drive = dir.path.root_name().string();  // the current drive, such as "C:"
  const struct {
    std::string arg;
    std::string out;
  } cases[] = {
      {drive + "*.ROQ", "Expanding " + drive + "C.ROQ ...\n  1 video frame(s) found\n"},
      {drive + "sub\\*.roq", "Expanding " + drive + "sub\\A.ROQ ...\n  1 video frame(s) found\n"},
      // A slash ends the prefix as a backslash does: the match is opened in sub\, not here.
      {"sub/*.ROQ", "Expanding sub/A.ROQ ...\n  1 video frame(s) found\n"},
  };
  for (const auto& c : cases) {
    const testkit::ProgramRun run = RunMorlap({c.arg}, dir.path);
    EXPECT_EQ(run.out, HostLines(c.out)) << c.arg;
  }
  EXPECT_EQ(ReadFile(dir.path / "C#0000.jpg"), "f");
  EXPECT_EQ(ReadFile(dir.path / "sub" / "A#0000.jpg"), "f");
  EXPECT_FALSE(fs::exists(dir.path / "A#0000.jpg"));
}

// A movie of the same name in the current folder is never expanded in place of the one the
// pattern found in sub/: each match is opened by its path, prefix included.
TEST(MorlapWindows, AMatchBehindASlashIsNotTakenFromTheCurrentFolder) {
  TempDir dir;
  WriteFile(dir.path / "sub" / "m.roq", kOneFrame);
  const Bytes decoy = Movie({Block(0x1012, 0, Text("decoy")), Block(0x1012, 0, Text("d2"))});
  WriteFile(dir.path / "m.roq", decoy);
  const testkit::ProgramRun run = RunMorlap({"sub/*.roq"}, dir.path);
  EXPECT_EQ(run.out, HostLines("Expanding sub/m.roq ...\n  1 video frame(s) found\n"));
  EXPECT_EQ(ReadFile(dir.path / "sub" / "m#0000.jpg"), "f");
  EXPECT_FALSE(fs::exists(dir.path / "m#0000.jpg"));
  EXPECT_EQ(ReadFile(dir.path / "m.roq"), AsString(decoy));
}

TEST(MorlapWindows, ADriveRelativePatternIsTakenFromThatDrivesCurrentFolder) {
  const char* drive = std::getenv("TEST_DRIVE");
  if (drive == nullptr || *drive == '\0') GTEST_SKIP() << "TEST_DRIVE is not set";
  TempDir dir(fs::path(std::string(drive) + "\\"));
  WriteFile(dir.path / "B.ROQ", kOneFrame);
  WriteFile(dir.path / "A.ROQ", Movie({}));
  const testkit::ProgramRun run = RunMorlap({std::string(drive) + "*.ROQ"}, dir.path);
  EXPECT_EQ(run.out, HostLines("Expanding " + std::string(drive) + "A.ROQ ...\nExpanding " +
                               std::string(drive) + "B.ROQ ...\n  1 video frame(s) found\n"));
  EXPECT_EQ(ReadFile(dir.path / "B#0000.jpg"), "f");
}

TEST(MorlapWindows, AMovieHeldOpenForWritingIsNotAccessible) {
  TempDir dir;
  WriteFile(dir.path / "A.ROQ", kOneFrame);
  WriteFile(dir.path / "B.ROQ", kOneFrame);
  {
    const HeldOpen writer(dir.path / "A.ROQ", GENERIC_WRITE, FILE_SHARE_READ);
    const HeldOpen reader(dir.path / "B.ROQ", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
    ASSERT_NE(reader.handle, INVALID_HANDLE_VALUE);
    const testkit::ProgramRun run = RunMorlap({"*.ROQ"}, dir.path);
    EXPECT_EQ(run.out,
              HostLines("A.ROQ not accessible\nExpanding B.ROQ ...\n  1 video frame(s) found\n"));
  }
  EXPECT_FALSE(fs::exists(dir.path / "A#0000.jpg"));
  const testkit::ProgramRun run = RunMorlap({"A.ROQ"}, dir.path);
  EXPECT_EQ(run.out, HostLines("Expanding A.ROQ ...\n  1 video frame(s) found\n"));
}

TEST(MorlapWindows, HiddenAndSystemFilesMatch) {
  TempDir dir;
  const struct {
    const char* name;
    DWORD attributes;
  } movies[] = {
      {"HIDDEN.ROQ", FILE_ATTRIBUTE_HIDDEN},
      {"READONLY.ROQ", FILE_ATTRIBUTE_READONLY},
      {"SYSTEM.ROQ", FILE_ATTRIBUTE_SYSTEM},
      {"ALL.ROQ", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& movie : movies) {
    WriteFile(dir.path / movie.name, kOneFrame);
    ASSERT_TRUE(::SetFileAttributesA((dir.path / movie.name).string().c_str(), movie.attributes));
  }
  const testkit::ProgramRun run = RunMorlap({"*.roq"}, dir.path);
  std::string expected;
  for (const char* name : {"ALL", "HIDDEN", "READONLY", "SYSTEM"}) {
    expected += "Expanding " + std::string(name) + ".ROQ ...\n  1 video frame(s) found\n";
    EXPECT_EQ(ReadFile(dir.path / (std::string(name) + "#0000.jpg")), "f") << name;
  }
  EXPECT_EQ(run.out, HostLines(expected));
}

}  // namespace
}  // namespace morlap_test
