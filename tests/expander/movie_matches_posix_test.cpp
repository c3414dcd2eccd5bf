// The directory prefix where "/" alone separates.
#include <gtest/gtest.h>

#include "expander/movie_matches.h"

namespace morlap {
namespace {

TEST(DirectoryPrefix, ColonAndBackslashAreOrdinaryCharacters) {
  EXPECT_EQ(DirectoryPrefix("C:*.ROQ"), "");
  EXPECT_EQ(DirectoryPrefix("a\\b.ROQ"), "");
}

}  // namespace
}  // namespace morlap
