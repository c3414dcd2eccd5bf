// The ordered run on the POSIX host, with the signals a real run meets: a toy program whose jobs
// each write a real file in slices, run in a child process so that a signal may end it. Each
// outcome (how the child ended, what it wrote to standard output, the files it left) is
// compared with the same toy run without workers, and the serial one with what it must be.
//
//   - The file-size signal: one job's file grows past RLIMIT_FSIZE. Where the signal has its
//     default action the serial run dies by it at that job, leaving the jobs before it and the
//     file cut at the limit; where it is ignored the write fails with EFBIG and the job reports
//     it. With workers the write past the limit must only fail while jobs run alongside, and the
//     run meet the limit again serially, so that it ends exactly as the serial run.
//   - A stop signal (SIGINT, SIGHUP) raised by a job mid-copy: the run ends as a stop request
//     ends it, the jobs before committed, the stopped one and every later one removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ordered/ordered_run.h"
#include "platform/console.h"
#include "platform/system.h"

namespace file_toy {
namespace {

using ordered::Ahead;
using ordered::Next;
using ordered::Turn;

constexpr std::size_t kSlice = 4096;
constexpr rlim_t kFileSizeLimit = 16 * 1024;

// One job: its file's name and size; `signal` (0: none) is raised after the first slice.
struct Task {
  std::size_t bytes = 0;
  int signal = 0;
  bool by_kill = false;  // kill(getpid()) rather than raise(): delivered to any thread
};

// The job that meets the limit or raises the signal (-1: none). With workers the first job waits
// for it to start before it ends, so that it is still uncommitted then; the signal waits for every
// job before it to have written its file, so that none of them is cut short by it (a stop request
// alongside only ends the jobs it meets part-way, which the serial run never runs).
std::atomic<long> awaited{-1};
std::atomic<bool> awaited_started{false};
std::atomic<std::size_t> written_before{0};  // jobs before the awaited one that wrote their file

struct State {
  std::size_t position = 0;
};

struct Job {
  ordered::Said said;
  std::size_t index = 0;
  Task task;
  bool serial = true;
  bool made = false;
  int error = 0;  // of the write that failed
};

struct Scratch {
  ordered::ScratchBuffer buffer{kSlice};
};

struct Program {
  using Job = file_toy::Job;
  using State = file_toy::State;
  using Scratch = file_toy::Scratch;
  platform::Console& console;
  const std::vector<Task>& tasks;
  bool serial = true;
  State state;
};

Next Prepare(Program& program, Job& job, Turn /*turn*/) {
  if (program.state.position >= program.tasks.size()) return Next::kEnd;
  job.index = program.state.position++;
  job.task = program.tasks[job.index];
  job.serial = program.serial;
  return Next::kAhead;
}

std::string FileName(std::size_t index) { return "out" + std::to_string(index); }

// Waits a while for the awaited job to start: with workers it is handed over meanwhile.
template <typename Condition>
void AwaitAWhile(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

Ahead RunAhead(Job& job, Scratch& scratch, const std::atomic<bool>& cancel) {
  if (static_cast<long>(job.index) == awaited.load()) awaited_started = true;
  const int fd = ::open(FileName(job.index).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  job.made = true;
  job.error = 0;
  const std::span<std::uint8_t> slice = scratch.buffer.Get(kSlice);
  std::memset(slice.data(), 'a' + static_cast<int>(job.index % 26), slice.size());
  Ahead ahead = Ahead::kDone;
  for (std::size_t done = 0; done < job.task.bytes;) {
    // A stop request or a cancel is looked at between slices, as the programs' copies do.
    if (done > 0 && (platform::StopRequested() || cancel.load())) {
      ahead = Ahead::kStopped;
      break;
    }
    const std::size_t size = std::min(kSlice, job.task.bytes - done);
    const ssize_t written = ::write(fd, slice.data(), size);
    if (written < 0) {
      job.error = errno;
      ahead = Ahead::kFailed;
      break;
    }
    done += static_cast<std::size_t>(written);
    if (job.task.signal != 0 && done == kSlice) {
      AwaitAWhile([&] { return written_before.load() == job.index; });
      if (job.task.by_kill) {
        ::kill(::getpid(), job.task.signal);
      } else {
        std::raise(job.task.signal);
      }
      while (!platform::StopRequested()) std::this_thread::yield();
    }
  }
  ::close(fd);
  if (ahead == Ahead::kDone && static_cast<long>(job.index) < awaited.load()) ++written_before;
  if (job.index == 0 && !job.serial) AwaitAWhile([] { return awaited_started.load(); });
  return ahead;
}

void Conclude(Program& program, Job& job) {
  const std::string name = "job " + std::to_string(job.index);
  platform::WriteLine(program.console,
                      job.error != 0 ? name + ": " + std::strerror(job.error) : name + " done");
}

void Undo(Program& /*program*/, Job& job, ordered::Undoing /*undoing*/) {
  if (!job.made) return;
  ::unlink(FileName(job.index).c_str());
  job.made = false;
}

void Restore(Program& /*program*/, const State& /*state*/) {}

// How a child ended and what it left.
struct Outcome {
  std::string end;  // "exit N" or "signal N"
  std::string text;
  std::map<std::string, std::size_t> files;  // name: size
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << outcome.end << "\n" << outcome.text;
  for (const auto& [name, size] : outcome.files) out << "[" << name << ": " << size << "] ";
  return out;
}

enum class FileSizeSignal { kDefault, kIgnored };

// Runs the toy in a child process on `workers` threads (0: serial) in a fresh folder.
Outcome RunInChild(const std::vector<Task>& tasks, unsigned workers, FileSizeSignal file_size,
                   bool watch_stops) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::path(::testing::TempDir()) /
      ("ordered_signals_" + std::to_string(::getpid()) + "_" + std::to_string(workers));
  fs::remove_all(folder);
  fs::create_directories(folder / "files");
  const fs::path console_path = folder / "console";
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    const int console_fd = ::open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console_fd < 0 || ::dup2(console_fd, STDOUT_FILENO) < 0) std::_Exit(90);
    if (::chdir((folder / "files").c_str()) != 0) std::_Exit(91);
    const struct rlimit limit { kFileSizeLimit, kFileSizeLimit };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(92);
    std::signal(SIGXFSZ, file_size == FileSizeSignal::kDefault ? SIG_DFL : SIG_IGN);
    if (watch_stops) platform::WatchStopSignals();
    awaited = -1;
    awaited_started = false;
    written_before = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (tasks[i].signal != 0 || tasks[i].bytes > kFileSizeLimit) awaited = static_cast<long>(i);
    }
    platform::Console console;
    Program program{console, tasks, workers == 0, {}};
    ordered::Workers<Program> pool(workers);
    ordered::RunBounds bounds;
    ordered::OrderedRun<Program> run(program, &pool, bounds);
    const ordered::RunEnd end = run.Run();
    std::_Exit(end == ordered::RunEnd::kCompleted ? 0 : 3);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) std::abort();
  Outcome outcome;
  outcome.end = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                    : "exit " + std::to_string(WEXITSTATUS(status));
  const int console_fd = ::open(console_path.c_str(), O_RDONLY);
  if (console_fd < 0) std::abort();
  char bytes[4096];
  for (ssize_t got = 0; (got = ::read(console_fd, bytes, sizeof bytes)) > 0;) {
    outcome.text.append(bytes, static_cast<std::size_t>(got));
  }
  ::close(console_fd);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder / "files")) {
    outcome.files[entry.path().filename().string()] = fs::file_size(entry.path());
  }
  fs::remove_all(folder);
  return outcome;
}

std::vector<Task> Sizes(std::initializer_list<std::size_t> sizes) {
  std::vector<Task> tasks;
  for (const std::size_t bytes : sizes) tasks.push_back({bytes});
  return tasks;
}

TEST(OrderedRunSignals, AWritePastTheFileSizeLimitEndsTheRunAsSerially) {
  // Job 2 grows past the limit; jobs 3 and 4 may have been written ahead by then.
  const std::vector<Task> tasks = Sizes({10000, 3000, 20000, 5000, 100});
  struct Expectation {
    FileSizeSignal signal;
    Outcome serial;
  };
  const Expectation expectations[] = {
      {FileSizeSignal::kDefault,
       {"signal " + std::to_string(SIGXFSZ),
        "job 0 done\njob 1 done\n",
        {{"out0", 10000}, {"out1", 3000}, {"out2", kFileSizeLimit}}}},
      {FileSizeSignal::kIgnored,
       {"exit 0",
        "job 0 done\njob 1 done\njob 2: " + std::string(std::strerror(EFBIG)) +
            "\njob 3 done\njob 4 done\n",
        {{"out0", 10000},
         {"out1", 3000},
         {"out2", kFileSizeLimit},
         {"out3", 5000},
         {"out4", 100}}}},
  };
  for (const Expectation& expected : expectations) {
    const Outcome serial = RunInChild(tasks, 0, expected.signal, false);
    EXPECT_EQ(serial, expected.serial);
    for (const unsigned workers : {2u, 3u}) {
      for (int trial = 0; trial < 3; ++trial) {
        EXPECT_EQ(RunInChild(tasks, workers, expected.signal, false), serial)
            << workers << " workers, trial " << trial;
      }
    }
  }
}

TEST(OrderedRunSignals, AStopSignalMidCopyEndsTheRunAsAStopRequest) {
  for (const int signal : {SIGINT, SIGHUP}) {
    for (const bool by_kill : {false, true}) {
      std::vector<Task> tasks = Sizes({9000, 2000, 12000, 3000, 100});
      tasks[2].signal = signal;
      tasks[2].by_kill = by_kill;
      const Outcome serial = RunInChild(tasks, 0, FileSizeSignal::kDefault, true);
      // The jobs before the stopped one committed, it and every later one removed.
      EXPECT_EQ(serial,
                (Outcome{"exit 3", "job 0 done\njob 1 done\n", {{"out0", 9000}, {"out1", 2000}}}))
          << "signal " << signal;
      for (const unsigned workers : {2u, 3u}) {
        for (int trial = 0; trial < 3; ++trial) {
          EXPECT_EQ(RunInChild(tasks, workers, FileSizeSignal::kDefault, true), serial)
              << "signal " << signal << (by_kill ? " by kill, " : " raised, ") << workers
              << " workers, trial " << trial;
        }
      }
    }
  }
}

}  // namespace
}  // namespace file_toy
