// Every stop a terminal or a shell sends (SIGINT, SIGTERM, SIGHUP, SIGQUIT) in the middle of a
// run, with workers and on one processor (the serial run): Korvane ends by the signal, and every
// file it leaves is one it reported "finished", byte-exact; nothing begun and not reported stays
// behind. Morlap ends by the signal between two blocks: every frame it leaves is whole, they are
// the first ones of the movie with no gap, and the sound file holds whole blocks and sizes that
// say so. A stop signal ignored when the program began (nohup) stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/read_until_posix.h"
#include "tests/expander/movie_fixture.h"
#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFinished = " from A.GJD... finished\n";

using testkit::ReadUntil;

struct StoppedRun {
  std::string out;
  int signal = 0;  // the signal that ended the program, 0 when it exited
};

// The signals by which a terminal or a shell ends a program.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// How the program runs: with its workers, or confined to one processor, where it runs serially.
enum class Mode { kConcurrent, kSerial };

const char* ModeName(Mode mode) { return mode == Mode::kSerial ? "serial" : "concurrent"; }

// In the child before its exec: one processor of those this process may use (the serial run),
// and no core file (SIGQUIT's default action would leave one in the folder under test).
bool PrepareChild(Mode mode) {
  const struct rlimit no_core {};
  if (::setrlimit(RLIMIT_CORE, &no_core) != 0) return false;
  if (mode == Mode::kConcurrent) return true;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return false;
  std::size_t first = 0;
  while (first + 1 < CPU_SETSIZE && !CPU_ISSET(first, &set)) ++first;
  CPU_ZERO(&set);
  CPU_SET(first, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// Starts the program in `out` with its standard output on a pipe, reads until `first` has come
// and then stops reading, so that the program soon blocks on a full pipe with most of its work
// ahead of it; sends the signal, then reads the rest. With `ignored`, the program starts with the
// signal ignored.
StoppedRun StopProgram(const char* program, const std::string& argument, const fs::path& out,
                       std::string_view first, int signal_number, Mode mode, bool ignored = false) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (ignored) ::signal(signal_number, SIG_IGN);
    if (PrepareChild(mode) && ::dup2(ends[1], 1) >= 0 && ::chdir(out.c_str()) == 0) {
      ::close(ends[0]);
      ::execl(program, program, argument.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  ::close(ends[1]);
  StoppedRun run;
  run.out = ReadUntil(ends[0], first);
  ::usleep(200 * 1000);
  ::kill(pid, signal_number);
  run.out = ReadUntil(ends[0], "\nno end\n", run.out);
  ::close(ends[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

// A CD of 4000 records out of one archive of 1 MiB, enough work for a stop to come part-way.
struct StopCd {
  StopCd() : archive(1 << 20, '\0') {
    for (std::size_t i = 0; i < archive.size(); ++i) {
      archive[i] = static_cast<char>(i * 7 + i / 509);
    }
    for (std::uint32_t i = 0; i < 4000; ++i) {
      records.push_back(
          {(i * 4099) % (1 << 19), 2000 + i * 37 % 60000, 1, "F" + std::to_string(i)});
    }
    archives = {{"A.GJD", archive}};
  }
  std::string archive;
  std::vector<Record> records;
  Files archives;
};

TEST(StopSignals, LeaveOnlyTheFilesReportedFinished) {
  if (RunsThroughPrefix()) GTEST_SKIP() << "needs this host's signals and pipes";
  const StopCd cd;
  const std::vector<Record>& records = cd.records;
  const Files& archives = cd.archives;
  for (const Mode mode : {Mode::kConcurrent, Mode::kSerial}) {
    for (const int signal_number : kStopSignals) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + ", " + ModeName(mode));
      testkit::TempDir dir;
      WriteCd(dir.path / "cd", "A.GJD 1\n", DirectoryText(records), archives);
      fs::create_directories(dir.path / "out");
      const StoppedRun run = StopProgram(KORVANE_PATH, (dir.path / "cd").string(), dir.path / "out",
                                         kFinished, signal_number, mode);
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
}

TEST(StopSignals, AnIgnoredHangupStaysIgnored) {
  // Started under nohup, a closed terminal does not end the run: every file is extracted.
  if (RunsThroughPrefix()) GTEST_SKIP() << "needs this host's signals and pipes";
  const StopCd cd;
  testkit::TempDir dir;
  WriteCd(dir.path / "cd", "A.GJD 1\n", DirectoryText(cd.records), cd.archives);
  fs::create_directories(dir.path / "out");
  const StoppedRun run = StopProgram(KORVANE_PATH, (dir.path / "cd").string(), dir.path / "out",
                                     kFinished, SIGHUP, Mode::kConcurrent, true);
  EXPECT_EQ(run.signal, 0);
  EXPECT_NE(run.out.find("4000 files extracted"), std::string::npos) << run.out.substr(0, 200);
  EXPECT_EQ(Snapshot(dir.path / "out").size(), cd.records.size());
}

TEST(StopSignals, LeaveASecondRunsFilesAsTheyWereOrReportedFinished) {
  // Every output is there from a first run, all with the record's bytes but every fiftieth, which
  // holds other bytes. A stop part-way leaves the files reported finished byte-exact and every
  // other one as it was before the run, but that a file being replaced when the stop came is gone.
  if (RunsThroughPrefix()) GTEST_SKIP() << "needs this host's signals and pipes";
  const StopCd cd;
  const std::vector<Record>& records = cd.records;
  const std::string& archive = cd.archive;
  const Files& archives = cd.archives;
  testkit::TempDir dir;
  WriteCd(dir.path / "cd", "A.GJD 1\n", DirectoryText(records), archives);
  Files before;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    before[r.name] = i % 50 == 7 ? std::string("other bytes ") + std::to_string(i)
                                 : archive.substr(r.offset, r.length);
    testkit::WriteFile(dir.path / "out" / r.name, before[r.name]);
  }
  const StoppedRun run = StopProgram(KORVANE_PATH, (dir.path / "cd").string(), dir.path / "out",
                                     kFinished, SIGINT, Mode::kConcurrent);
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(run.out.find("files extracted"), std::string::npos);
  ExpectFinishedFilesExact(run.out, records, archives, dir.path / "out");
  const Files left = Snapshot(dir.path / "out");
  std::size_t gone = 0;
  for (const Record& r : records) {
    const bool reported = run.out.find("Extracting " + Field(r.name) +
                                       " from A.GJD... finished\n") != std::string::npos;
    const auto found = left.find(r.name);
    if (found == left.end()) {
      ++gone;
      EXPECT_FALSE(reported) << r.name;
      EXPECT_NE(before[r.name], archive.substr(r.offset, r.length)) << r.name << " was removed";
    } else if (!reported) {
      EXPECT_EQ(found->second, before[r.name]) << r.name << " changed, unreported";
    }
  }
  EXPECT_LE(gone, 1u);
}

std::uint32_t SizeField(const std::string& wav, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= std::uint32_t{static_cast<unsigned char>(wav[at + i])} << (8 * i);
  }
  return value;
}

TEST(StopSignals, LeaveMorlapsFramesWholeAndItsSoundFinished) {
  if (RunsThroughPrefix()) GTEST_SKIP() << "needs this host's signals and pipes";
  using morlap_test::Block;
  using morlap_test::Text;
  // Every image is warned about (a malformed ID), so that the lines fill the pipe; a mono sound
  // block of 400 bytes (1600 bytes of samples) follows every third image.
  constexpr std::size_t kImages = 6000;
  constexpr std::size_t kSampleBytesPerBlock = 1600;
  std::vector<testkit::Bytes> blocks;
  for (std::size_t i = 0; i < kImages; ++i) {
    std::string image(1000 + i % 3000, '\0');
    for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<char>(k * 13 + i);
    blocks.push_back(Block(0x3312, 0, Text(image)));
    if (i % 3 != 0) continue;
    const auto argument = static_cast<std::uint16_t>(0x8000 + i);
    const auto fill = static_cast<char>('a' + i % 20);
    blocks.push_back(Block(0x1020, argument, Text(std::string(400, fill))));
  }
  const testkit::Bytes movie = morlap_test::Movie(blocks);
  testkit::TempDir whole;
  testkit::WriteFile(whole.path / "M.ROQ", movie);
  ASSERT_EQ(morlap_test::RunMorlap({"M.ROQ"}, whole.path).exit_status, 0);
  const auto expected = morlap_test::FilesBelow(whole.path);
  ASSERT_EQ(expected.size(), kImages + 2);
  for (const Mode mode : {Mode::kConcurrent, Mode::kSerial}) {
    for (const int signal_number : kStopSignals) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + ", " + ModeName(mode));
      testkit::TempDir dir;
      testkit::WriteFile(dir.path / "M.ROQ", movie);
      const StoppedRun run =
          StopProgram(MORLAP_PATH, "M.ROQ", dir.path, "Warning", signal_number, mode);
      EXPECT_EQ(run.signal, signal_number);
      EXPECT_EQ(run.out.find("frame(s) found"), std::string::npos);
      const auto left = morlap_test::FilesBelow(dir.path);
      std::size_t frames = 0;
      while (left.contains("M#" + std::string(4 - std::to_string(frames).size(), '0') +
                           std::to_string(frames) + ".jpg")) {
        ++frames;
      }
      EXPECT_GT(frames, 0u);
      EXPECT_LT(frames, kImages);
      // The frames before the stop, the movie and the sound file: nothing else.
      EXPECT_EQ(left.size(), frames + 2);
      for (const auto& [name, bytes] : left) {
        if (name == "M.wav" || name == "M.ROQ") continue;
        ASSERT_TRUE(expected.contains(name)) << name;
        EXPECT_EQ(bytes, expected.at(name)) << name;
      }
      ASSERT_TRUE(left.contains("M.wav"));
      const std::string& wav = left.at("M.wav");
      ASSERT_GE(wav.size(), 44u);
      EXPECT_EQ(SizeField(wav, 4), wav.size() - 8);
      EXPECT_EQ(SizeField(wav, 40), wav.size() - 44);
      EXPECT_EQ((wav.size() - 44) % kSampleBytesPerBlock, 0u);
      EXPECT_EQ(wav.substr(44), expected.at("M.wav").substr(44, wav.size() - 44));
    }
  }
}

}  // namespace
}  // namespace faults
