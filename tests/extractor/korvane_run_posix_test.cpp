// End-to-end runs of the extractor that need a POSIX host: names that differ only in case are
// different files, and /dev/full makes standard output fail.
#include <gtest/gtest.h>

#include <string>

#include "tests/extractor/korvane_run_fixture.h"

namespace korvane_test {
namespace {

using testkit::ReadFile;
using testkit::WriteFile;

TEST_F(KorvaneRunTest, ANameThatDiffersInCaseFromTheArchiveIsAnotherFile) {
  WriteCd("A.GJD 1\n", {{2, 2, 1, "a.gjd"}});
  WriteFile(cd_ / "MEDIA" / "A.GJD", "keep");
  const ProgramRun run = Run({cd_.string()}, cd_ / "MEDIA");
  EXPECT_EQ(run.out, Opening(Root()) + "Extracting " + Field("a.gjd") +
                         " from A.GJD... finished\n\n1 files extracted\n");
  EXPECT_EQ(ReadFile(cd_ / "MEDIA" / "A.GJD"), "keep");
  EXPECT_EQ(ReadFile(cd_ / "MEDIA" / "a.gjd"), "ep");
}

TEST_F(KorvaneRunTest, AFailingStandardOutputIsReportedOnStandardError) {
  const ProgramRun run = testkit::RunProgram(KORVANE_PATH, {"/?"}, out_, "/dev/full");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Korvane: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace korvane_test
