// SIGINT and SIGTERM in the middle of a movie: the built morlap-mkv ends by the signal and leaves
// neither the movie's Matroska file nor its temporary file. The movie is made long with blocks of
// an unknown kind, whose warnings fill the standard error pipe that this test stops reading, so
// that the signal comes while the movie is being written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/read_until_posix.h"
#include "testkit/run_program.h"
#include "tests/muxer/mkv_fixture.h"

namespace {

namespace fs = std::filesystem;

using testkit::ReadUntil;

// The signal that ended the program, 0 when it exited.
int StopProgram(const fs::path& folder, int signal_number) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(ends[1], 2) >= 0 && ::chdir(folder.c_str()) == 0) {
      ::close(ends[0]);
      ::execl(MORLAP_MKV_PATH, MORLAP_MKV_PATH, "M.ROQ", static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(ends[1]);
  ReadUntil(ends[0], "warning");
  ::usleep(200 * 1000);
  ::kill(pid, signal_number);
  ReadUntil(ends[0], "\nno end\n");
  ::close(ends[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(StopSignals, LeaveNoFileBehind) {
  std::vector<mkv_test::Bytes> blocks = {mkv_test::Block(0x12, 0, mkv_test::Jpeg(8, 8))};
  blocks.insert(blocks.end(), 200000, mkv_test::Block(0x55, 0, {}));
  blocks.push_back(mkv_test::Block(0x12, 0, mkv_test::Jpeg(8, 8)));
  const std::string movie = mkv_test::Movie(blocks);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    testkit::TempDir dir;
    std::ofstream(dir.path / "M.ROQ", std::ios::binary) << movie;
    EXPECT_EQ(StopProgram(dir.path, signal_number), signal_number);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"M.ROQ"});
  }
}

}  // namespace
