// Full-path expansion and the names that stay inside one folder, alike on every host.
#include "platform/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/run_program.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

using namespace std::string_literals;
using testkit::HostPath;

TEST(FullPathTest, RelativePathsStartInTheCurrentDirectory) {
  const std::string cwd = host_fixture::CurrentPath();
  // The first two cases give the same result, since "x/.." cancels out. No case needs its path to
  // exist, as "nowhere" shows.
  const struct {
    std::string path;
    std::string full;
  } cases[] = {
      {"INTRO.ROQ", cwd + kSeparator + "INTRO.ROQ"},
      {HostPath("./x/../INTRO.ROQ"), cwd + kSeparator + "INTRO.ROQ"},
      {HostPath("nowhere/at/all"), cwd + HostPath("/nowhere/at/all")},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPath(c.path), c.full) << c.path;
}

TEST(IsPlainFileNameTest, RefusesNamesThatLeaveTheFolder) {
  EXPECT_TRUE(IsPlainFileName("INTRO.ROQ"));
  // Only one or two dots have a special meaning; three are a name like others.
  EXPECT_TRUE(IsPlainFileName("..."));
  // The `s` suffix keeps the zero byte inside the last name. As a C string it would end at "a",
  // which is a plain name, and the case would test nothing.
  for (const std::string& name : {""s, "."s, ".."s, "a/b"s, "/abs"s, "a\0b"s}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

}  // namespace
}  // namespace platform
