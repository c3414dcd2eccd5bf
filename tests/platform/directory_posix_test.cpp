// Enumeration and lookup where names are case-sensitive and links and FIFOs exist.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/directory.h"
#include "testkit/run_program.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

using host_fixture::TempDir;
using host_fixture::WriteFile;

TEST(FindMatchesTest, FollowsLinksAndListsEveryOtherKindOfEntry) {
  TempDir dir;
  for (const char* name : {"b.roq", "A.ROQ", ".x.roq", "C.ROL"}) WriteFile(dir.path / name, "");
  host_fixture::MakeFolder(dir.path / "D.ROQ");
  host_fixture::MakeLink(dir.path / "D.ROQ", dir.path / "LINKDIR.ROQ");
  host_fixture::MakeLink(dir.path / "A.ROQ", dir.path / "LINKFILE.ROQ");
  host_fixture::MakeLink(dir.path / "missing", dir.path / "DANGLING.ROQ");
  host_fixture::MakeFifo(dir.path / "FIFO.ROQ");
  const std::string prefix = dir.path.string() + "/";
  EXPECT_EQ(FindMatches(prefix, "*.roq"),
            (std::vector<std::string>{".x.roq", "A.ROQ", "DANGLING.ROQ", "FIFO.ROQ", "LINKFILE.ROQ",
                                      "b.roq"}));
}

TEST(ResolvePathTest, PrefersTheExactSpellingThenTheFirstFoldedMatch) {
  TempDir dir;
  FolderSnapshots snapshots;
  const std::string root = dir.path.string() + "/";
  WriteFile(dir.path / "groovie" / "Gjd.gjd", "");
  WriteFile(dir.path / "groovie" / "gjd.GJD", "");
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "GJD.GJD"}, snapshots), root + "groovie/Gjd.gjd");
  WriteFile(dir.path / "groovie" / "GJD.GJD", "");
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "GJD.GJD"}, snapshots), root + "groovie/GJD.GJD");
}

// A folder is listed once per snapshot: a lower-case name added after the first lookup in its
// folder is not found by the same snapshot, only by a fresh one (a new run). A name that exists
// as spelled is still found at once, snapshot or not.
TEST(ResolvePathTest, ListsEachFolderOncePerSnapshot) {
  TempDir dir;
  const std::string root = dir.path.string() + "/";
  WriteFile(dir.path / "groovie" / "gjd.gjd", "");
  FolderSnapshots run;
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "GJD.GJD"}, run), root + "groovie/gjd.gjd");
  WriteFile(dir.path / "groovie" / "dir.rl", "");
  WriteFile(dir.path / "groovie" / "EXACT.X", "");
  host_fixture::MakeFolder(dir.path / "media");
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "DIR.RL"}, run), root + "groovie/DIR.RL");
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "EXACT.X"}, run), root + "groovie/EXACT.X");
  EXPECT_EQ(ResolvePath(root, {"MEDIA", "A.GJD"}, run), root + "MEDIA/A.GJD");
  FolderSnapshots next_run;
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "DIR.RL"}, next_run), root + "groovie/dir.rl");
  EXPECT_EQ(ResolvePath(root, {"MEDIA", "A.GJD"}, next_run), root + "media/A.GJD");
}

}  // namespace
}  // namespace platform
