// SIGINT and SIGTERM in the middle of a run: Korvane ends by the signal, and every file it leaves
// is one it reported "finished", byte-exact; nothing begun and not reported stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFinished = " from A.GJD... finished\n";

// Reads from `fd` until `text` has come or the pipe ends.
std::string ReadUntil(int fd, std::string_view text, std::string read = {}) {
  char chunk[4096];
  while (read.find(text) == std::string::npos) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    read.append(chunk, static_cast<std::size_t>(got));
  }
  return read;
}

struct StoppedRun {
  std::string out;
  int signal = 0;  // the signal that ended the program, 0 when it exited
};

// Starts Korvane with its standard output on a pipe, reads until the first record is reported
// and then stops reading, so that the program soon blocks on a full pipe with most of the CD
// ahead of it; sends the signal, then reads the rest.
StoppedRun StopKorvane(const std::string& cd, const fs::path& out, int signal_number) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(ends[1], 1) >= 0 && ::chdir(out.c_str()) == 0) {
      ::close(ends[0]);
      ::execl(KORVANE_PATH, KORVANE_PATH, cd.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(ends[1]);
  StoppedRun run;
  run.out = ReadUntil(ends[0], kFinished);
  ::usleep(200 * 1000);
  ::kill(pid, signal_number);
  run.out = ReadUntil(ends[0], "\nno end\n", run.out);
  ::close(ends[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

TEST(StopSignals, LeaveOnlyTheFilesReportedFinished) {
  if (RunsThroughPrefix()) GTEST_SKIP() << "needs this host's signals and pipes";
  std::vector<Record> records;
  std::string archive(1 << 20, '\0');
  for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>(i * 7 + i / 509);
  for (std::uint32_t i = 0; i < 4000; ++i) {
    records.push_back({(i * 4099) % (1 << 19), 2000 + i * 37 % 60000, 1, "F" + std::to_string(i)});
  }
  const Files archives = {{"A.GJD", archive}};
  for (const int signal_number : {SIGINT, SIGTERM}) {
    testing_support::TempDir dir;
    WriteCd(dir.path / "cd", "A.GJD 1\n", DirectoryText(records), archives);
    fs::create_directories(dir.path / "out");
    const StoppedRun run = StopKorvane((dir.path / "cd").string(), dir.path / "out", signal_number);
    SCOPED_TRACE(strsignal(signal_number));
    EXPECT_EQ(run.signal, signal_number);
    EXPECT_EQ(run.out.find("files extracted"), std::string::npos);
    std::size_t finished = 0;
    for (std::size_t at = run.out.find(kFinished); at != std::string::npos;
         at = run.out.find(kFinished, at + 1)) {
      ++finished;
    }
    EXPECT_GT(finished, 0u);
    EXPECT_LT(finished, records.size());
    const Files left = Snapshot(dir.path / "out");
    EXPECT_EQ(left.size(), finished);
    ExpectFinishedFilesExact(run.out, records, archives, dir.path / "out");
  }
}

}  // namespace
}  // namespace faults
