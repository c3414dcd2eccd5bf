// Wildcards, enumeration and case-insensitive lookup.
#include "platform/directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path.h"
#include "testkit/run_program.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using host_fixture::TempDir;
using host_fixture::WriteFile;

TEST(MatchesWildcardTest, StarAndQuestionMarkIgnoringAsciiCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.ROQ", "INTRO.ROQ", true},
      {"*.roq", "intro.ROQ", true},
      {"*.ROQ", "INTRO.ROL", false},
      {"*", ".hidden", true},
      {"*", "", true},
      {"?", "", false},
      {"INTRO.???", "INTRO.RNR", true},
      {"INTRO.???", "INTRO.RN", false},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
      {"a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
      {"[a].ROQ", "[a].ROQ", true},
      {"[a].ROQ", "a.ROQ", false},
      {"\xE9*", "\xC9X", false},
      {"**", "x", true},
      {"x", "xx", false},
      {"INTRO", "intro", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

// The folder D.ROQ fits the pattern but is left out, even when asked for by its full name. The
// order is by byte value and not by folded letters: '.' (2E), then 'A' (41), then 'b' (62).
TEST(FindMatchesTest, ListsMatchingNonDirectoriesSortedByName) {
  TempDir dir;
  for (const char* name : {"b.roq", "A.ROQ", ".x.roq", "C.ROL"}) WriteFile(dir.path / name, "");
  host_fixture::MakeFolder(dir.path / "D.ROQ");
  const std::string prefix = dir.path.string() + kSeparator;
  EXPECT_EQ(FindMatches(prefix, "*.roq"), (std::vector<std::string>{".x.roq", "A.ROQ", "b.roq"}));
  EXPECT_TRUE(FindMatches(prefix, "D.ROQ").empty());
  // A folder that does not exist gives an empty list, the same answer as a folder without matches.
  EXPECT_TRUE(FindMatches(prefix + "nowhere" + kSeparator, "*").empty());
}

TEST(ResolvePathTest, KeepsAPartThatMatchesNothingAsSpelled) {
  TempDir dir;
  FolderSnapshots snapshots;
  const std::string root = dir.path.string() + kSeparator;
  WriteFile(dir.path / "groovie" / "GJD.GJD", "");
  // With no folder to match MEDIA, the part below it has nowhere to be looked up either, so both
  // stay as given and the result is still a complete path.
  EXPECT_EQ(ResolvePath(root, {"MEDIA", "X.GJD"}, snapshots),
            root + "MEDIA" + kSeparator + "X.GJD");
  EXPECT_EQ(ResolvePath(root, {"groovie", "GJD.GJD"}, snapshots),
            root + "groovie" + kSeparator + "GJD.GJD");
}

}  // namespace
}  // namespace platform
