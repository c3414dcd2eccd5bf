// The command line, the directory prefix and the start block test.
#include "expander/movie_matches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expander/block_header.h"
#include "platform/path.h"
#include "tests/expander/movie_fixture.h"

namespace morlap {
namespace {

using testkit::HostLines;
using testkit::HostPath;

// The argument count alone decides: none or two give no pattern, and a single one comes back with
// its wildcard unexpanded.
TEST(ReadPattern, ExactlyOneArgument) {
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> one = {"*.ROQ"};
  const std::vector<std::string_view> two = {"A.ROQ", "B.ROQ"};
  EXPECT_FALSE(ReadPattern(none).has_value());
  EXPECT_EQ(ReadPattern(one), "*.ROQ");
  EXPECT_FALSE(ReadPattern(two).has_value());
}

// The separator stays in the prefix, so a file name can be appended to it directly; without a
// separator the prefix is empty.
TEST(DirectoryPrefix, UpToTheLastSeparator) {
  EXPECT_EQ(DirectoryPrefix(""), "");
  EXPECT_EQ(DirectoryPrefix("*.ROQ"), "");
  EXPECT_EQ(DirectoryPrefix(HostPath("media/sub/*.roq")), HostPath("media/sub/"));
  EXPECT_EQ(DirectoryPrefix(HostPath("/INTRO.ROQ")), HostPath("/"));
  EXPECT_EQ(DirectoryPrefix(HostPath("media/")), HostPath("media/"));
}

// Only the length and the first two bytes, in file order, decide. Seven bytes fail despite the
// right ID, while the other header bytes and a ninth byte may hold anything.
TEST(HasStartBlock, NeedsEightBytesBeginningWith8410) {
  struct Case {
    testkit::Bytes bytes;
    bool expected;
  };
  const Case cases[] = {
      {{0x84, 0x10, 0, 0, 0, 0, 0, 0}, true},  {{0x84, 0x10, 1, 2, 3, 4, 5, 6, 7}, true},
      {{0x84, 0x10, 0, 0, 0, 0, 0}, false},    {{0x84, 0x11, 0, 0, 0, 0, 0, 0}, false},
      {{0x10, 0x84, 0, 0, 0, 0, 0, 0}, false}, {{}, false},
  };
  testkit::TempDir dir;
  const std::string path = (dir.path / "M.ROQ").string();
  for (const Case& c : cases) {
    testkit::WriteFile(path, c.bytes);
    // Declared inside the loop so that each case opens the rewritten file through a fresh object.
    MovieFile movie_file;
    ASSERT_TRUE(OpenMovie(path, movie_file));
    EXPECT_EQ(HasStartBlock(movie_file), c.expected) << c.bytes.size() << " bytes";
  }
}

// "*.Rnr" must match both names whatever their case, and A.RNR comes first although B.rnr is
// written first. The five bytes of "short" fail the start block test, which is reported without
// ending the run.
TEST(ExpandMatches, AbsolutePatternPrintsPathsAsGiven) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.path / "B.rnr", morlap_test::Movie({}));
  testkit::WriteFile(dir.path / "A.RNR", "short");
  std::string out;
  platform::Console console{&out};
  const std::string prefix = dir.path.string() + platform::kSeparator;
  ExpandMatches(prefix + "*.Rnr", console);
  EXPECT_EQ(out, HostLines(prefix + "A.RNR is not a valid ROL/ROQ/RNR file\nExpanding " + prefix +
                           "B.rnr ...\n"));
}

}  // namespace
}  // namespace morlap
