// Enumeration and lookup where names are case-sensitive and links and FIFOs exist.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/directory.h"
#include "tests/platform/host_fixture.h"
#include "tests/support/run_program.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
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
  const std::string root = dir.path.string() + "/";
  WriteFile(dir.path / "groovie" / "Gjd.gjd", "");
  WriteFile(dir.path / "groovie" / "gjd.GJD", "");
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "GJD.GJD"}), root + "groovie/Gjd.gjd");
  WriteFile(dir.path / "groovie" / "GJD.GJD", "");
  EXPECT_EQ(ResolvePath(root, {"GROOVIE", "GJD.GJD"}), root + "groovie/GJD.GJD");
}

}  // namespace
}  // namespace platform
