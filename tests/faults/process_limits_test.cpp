// The built programs under the limits a user's shell can set, each run on every processor and
// again confined to one (taskset -c 0, where both programs run serially): too few open files,
// too little address space for the workers' stacks, and a file-size limit whose signal ends the
// process. Whatever the limit, the concurrent run must print, leave and end exactly as the serial
// one does, and never abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/expander/movie_fixture.h"
#include "tests/faults/differential_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTaskset = "/usr/bin/taskset";

// What a run printed, how it ended (the shell's status: 128 + the signal that ended it) and
// every file below its world.
struct LimitedRun {
  std::string out;
  std::string err;
  int status = -1;
  Files tree;
};

std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 151 + i / 241 + seed);
  return bytes;
}

// Runs `program` below a fresh copy of the world in `top` under `limits`, on one processor when
// `serial`. The world is made by `make` in `top`; the run happens in `top/out`.
template <typename Make>
LimitedRun RunUnder(const std::string& limits, bool serial, const std::string& program,
                    const std::vector<std::string>& args, const fs::path& top, Make make) {
  fs::remove_all(top);
  fs::create_directories(top / "out");
  make(top);
  std::vector<std::string> command = {"-c", limits + "; \"$0\" \"$@\"; echo \"status $?\" >&2"};
  if (serial) {
    command.insert(command.end(), {kTaskset, "-c", "0"});
  } else {
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
  }
  if (serial) {
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
  }
  const ProgramRun run = testkit::RunProgram("/bin/sh", command, top / "out");
  LimitedRun limited;
  limited.out = run.out;
  limited.err = run.err;
  const std::size_t at = run.err.rfind("status ");
  if (at != std::string::npos) {
    limited.status = std::stoi(run.err.substr(at + 7));
    limited.err.resize(at);
  }
  limited.tree = Snapshot(top);
  fs::remove_all(top);
  return limited;
}

void ExpectAlike(const LimitedRun& serial, const LimitedRun& concurrent) {
  EXPECT_EQ(concurrent.status, serial.status);
  EXPECT_EQ(concurrent.out, serial.out);
  EXPECT_EQ(concurrent.err, serial.err);
  ExpectSameTree(serial.tree, concurrent.tree);
}

// A CD of `count` records of `size` bytes each (or, `growing`, of 1 to 7 times `size` / 4 in
// turn), spread over two archives.
auto CdOf(std::size_t count, std::uint32_t size, bool growing = false) {
  return [count, size, growing](const fs::path& top) {
    std::vector<Record> records;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t length = growing ? size / 4 * (1 + i % 7) : size;
      records.push_back({(i / 2) * size, length, static_cast<std::uint16_t>(1 + i % 2),
                         "F" + std::to_string(i) + ".ROQ"});
    }
    const std::size_t archive = (count / 2 + 2) * std::size_t{size};
    WriteCd(top / "cd", "A.GJD 1\nB.GJD 2\n", DirectoryText(records),
            {{"A.GJD", Pattern(archive, 1)}, {"B.GJD", Pattern(archive, 2)}});
  };
}

// Movies of many frames and sound blocks of both kinds, beside which Morlap writes.
void Movies(const fs::path& top) {
  using morlap_test::Block;
  using morlap_test::Text;
  for (unsigned m = 0; m < 2; ++m) {
    std::vector<testkit::Bytes> blocks;
    for (unsigned i = 0; i < 120; ++i) {
      blocks.push_back(Block(0x1012, 0, Text(Pattern(3000 + 97 * i, m * 1000 + i))));
      blocks.push_back(Block(i % 2 == 0 ? 0x1020 : 0x1021, 0x8123, Text(Pattern(1800, i))));
    }
    testkit::WriteFile(top / "out" / ("M" + std::to_string(m) + ".ROQ"),
                       morlap_test::Movie(blocks));
  }
}

class ProcessLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsThroughPrefix()) GTEST_SKIP() << "resource limits cannot reach an emulated program";
    if (!fs::exists(kTaskset)) GTEST_SKIP() << "taskset is needed to run on one processor";
  }
  testkit::TempDir dir;
};

TEST_F(ProcessLimits, FewOpenFilesNeverMakeAnArchiveMissing) {
  const std::vector<std::string> args = {(dir.path / "w" / "cd").string()};
  for (const int files : {12, 16, 28, 40}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(files));
    const std::string limits = "ulimit -n " + std::to_string(files);
    const LimitedRun serial =
        RunUnder(limits, true, KORVANE_PATH, args, dir.path / "w", CdOf(40, 40000));
    if (files >= 28) {
      ASSERT_EQ(serial.status, 0);
      EXPECT_NE(serial.out.find("40 files extracted"), std::string::npos) << serial.out;
    }
    for (int repeat = 0; repeat < 3; ++repeat) {
      ExpectAlike(serial,
                  RunUnder(limits, false, KORVANE_PATH, args, dir.path / "w", CdOf(40, 40000)));
    }
  }
}

TEST_F(ProcessLimits, LittleAddressSpaceLeavesFewerWorkersNeverAnAbort) {
  const std::vector<std::string> korvane_args = {(dir.path / "w" / "cd").string()};
  for (const int megabytes : {24, 32, 40, 48, 56, 64, 80}) {
    SCOPED_TRACE("ulimit -v " + std::to_string(megabytes * 1024));
    const std::string limits = "ulimit -v " + std::to_string(megabytes * 1024);
    const LimitedRun serial =
        RunUnder(limits, true, KORVANE_PATH, korvane_args, dir.path / "w", CdOf(60, 300000));
    EXPECT_EQ(serial.status, 0) << serial.err;
    ExpectAlike(serial, RunUnder(limits, false, KORVANE_PATH, korvane_args, dir.path / "w",
                                 CdOf(60, 300000)));
  }
  for (const int megabytes : {12, 14, 16, 18, 20, 24, 32, 48}) {
    SCOPED_TRACE("Morlap, ulimit -v " + std::to_string(megabytes * 1024));
    const std::string limits = "ulimit -v " + std::to_string(megabytes * 1024);
    const LimitedRun serial =
        RunUnder(limits, true, MORLAP_PATH, {"*.ROQ"}, dir.path / "w", Movies);
    EXPECT_NE(serial.status, 134) << serial.err;
    ExpectAlike(serial, RunUnder(limits, false, MORLAP_PATH, {"*.ROQ"}, dir.path / "w", Movies));
  }
}

// A small linear congruential generator: the same limits on every run.
struct Numbers {
  std::uint64_t state;
  std::uint64_t Next(std::uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  }
};

// The address-space limits of the scan are 128 KiB apart, up to 100 MiB.
constexpr long kScanStepKib = 128;
constexpr long kScanTopKib = 100 * 1024;

std::string AddressLimit(long kib) { return "ulimit -v " + std::to_string(kib); }

bool Completed(const LimitedRun& run) { return run.status == 0 && run.err.empty(); }

// The smallest limit of the scan at which the serial run completes, by bisection (a run that
// completes under a limit completes under any larger one), then `count` limits of the scan from
// it to the top, drawn with `seed`; the smallest is always among them. With `every`, all of them
// (tools/memory_limit_scan.sh).
template <typename RunSerially>
std::vector<long> SampledLimits(RunSerially run_serially, unsigned count, std::uint64_t seed,
                                bool every) {
  long fails = 0;  // in steps
  long completes = kScanTopKib / kScanStepKib;
  EXPECT_TRUE(Completed(run_serially(completes * kScanStepKib))) << "not even at the top";
  while (completes - fails > 1) {
    const long middle = (fails + completes) / 2;
    (Completed(run_serially(middle * kScanStepKib)) ? completes : fails) = middle;
  }
  std::vector<long> limits = {completes * kScanStepKib};
  if (every) {
    for (long step = completes + 1; step <= kScanTopKib / kScanStepKib; ++step) {
      limits.push_back(step * kScanStepKib);
    }
    return limits;
  }
  Numbers numbers{seed};
  const auto steps = static_cast<std::uint64_t>(kScanTopKib / kScanStepKib - completes + 1);
  while (limits.size() < count) {
    limits.push_back((completes + static_cast<long>(numbers.Next(steps))) * kScanStepKib);
  }
  return limits;
}

// A CD of 400 records and the same CD as an .iso image.
void FolderCd(const fs::path& top) { CdOf(400, 9000)(top); }

void IsoCd(const fs::path& top) {
  CdOf(400, 9000)(top);
  const ProgramRun made = testkit::RunProgram(
      MAKE_DISC_IMAGE_PATH, {"iso", (top / "cd").string(), (top / "cd.iso").string()}, top);
  ASSERT_EQ(made.exit_status, 0) << made.err;
  fs::remove_all(top / "cd");
}

bool Alike(const LimitedRun& serial, const LimitedRun& concurrent) {
  return serial.status == concurrent.status && serial.out == concurrent.out &&
         serial.err == concurrent.err && serial.tree == concurrent.tree;
}

TEST_F(ProcessLimits, EveryAddressSpaceLimitGivesTheSerialRunsResult) {
  // Where the serial run completes, the concurrent run must too, with the same lines and files:
  // the workers' stacks and buffers are had before the first job, or the worker is not started.
  // KORVANE_MEMORY_SCAN=every takes every limit of the scan and prints what it found.
  struct Scan {
    const char* label;
    const char* program;
    std::vector<std::string> args;
    void (*make)(const fs::path& top);
  };
  const fs::path top = dir.path / "w";
  const Scan scans[] = {
      {"Korvane, folder", KORVANE_PATH, {(top / "cd").string()}, FolderCd},
      {"Korvane, .iso", KORVANE_PATH, {(top / "cd.iso").string()}, IsoCd},
      {"Morlap", MORLAP_PATH, {"*.ROQ"}, Movies},
  };
  const char* const mode = std::getenv("KORVANE_MEMORY_SCAN");
  const bool every = mode != nullptr && std::string_view(mode) == "every";
  std::uint64_t seed = 26;
  for (const Scan& scan : scans) {
    const auto run = [&](long kib, bool serial) {
      return RunUnder(AddressLimit(kib), serial, scan.program, scan.args, top, scan.make);
    };
    const std::vector<long> limits =
        SampledLimits([&](long kib) { return run(kib, true); }, 10, seed++, every);
    std::vector<long> differing;
    for (const long kib : limits) {
      SCOPED_TRACE(std::string(scan.label) + ", " + AddressLimit(kib));
      const LimitedRun serial = run(kib, true);
      EXPECT_TRUE(Completed(serial)) << serial.err;
      const LimitedRun concurrent = run(kib, false);
      ExpectAlike(serial, concurrent);
      if (!Alike(serial, concurrent)) differing.push_back(kib);
    }
    std::printf("%s: %zu limits from %ld to %ld KiB, %zu unlike the serial run", scan.label,
                limits.size(), limits.front(), kScanTopKib, differing.size());
    for (const long kib : differing) std::printf(" %ld", kib);
    std::printf("\n");
  }
}

TEST_F(ProcessLimits, AFileSizeLimitEndsTheRunAsItEndsTheSerialRun) {
  // 200 blocks of 512 bytes (the shell's unit): the signal ends both programs at the first write
  // past them (Korvane's third record, of 120000 bytes; Morlap's WAV file part-way), with the
  // files and lines before it as the serial run leaves them.
  const std::string limits = "ulimit -f 200";
  const std::vector<std::string> args = {(dir.path / "w" / "cd").string()};
  const LimitedRun serial =
      RunUnder(limits, true, KORVANE_PATH, args, dir.path / "w", CdOf(30, 160000, true));
  EXPECT_EQ(serial.status, 128 + 25) << serial.err;  // SIGXFSZ
  EXPECT_EQ(serial.tree.at("out/F1.ROQ").size(), 80000u);
  EXPECT_EQ(serial.tree.at("out/F2.ROQ").size(), 102400u);
  for (int repeat = 0; repeat < 3; ++repeat) {
    ExpectAlike(serial, RunUnder(limits, false, KORVANE_PATH, args, dir.path / "w",
                                 CdOf(30, 160000, true)));
  }
  const LimitedRun movies = RunUnder(limits, true, MORLAP_PATH, {"*.ROQ"}, dir.path / "w", Movies);
  EXPECT_EQ(movies.status, 128 + 25) << movies.err;
  for (int repeat = 0; repeat < 3; ++repeat) {
    ExpectAlike(movies, RunUnder(limits, false, MORLAP_PATH, {"*.ROQ"}, dir.path / "w", Movies));
  }
  // Over an earlier run's outputs: the WAV files are written over from their start, and the
  // signal leaves the first one as the serial run leaves it (its earlier length, the new
  // samples up to the limit and the earlier run's bytes after them).
  const auto over_earlier_run = [](const fs::path& top) {
    Movies(top);
    ASSERT_EQ(testkit::RunProgram(MORLAP_PATH, {"*.ROQ"}, top / "out").exit_status, 0);
  };
  const LimitedRun again =
      RunUnder(limits, true, MORLAP_PATH, {"*.ROQ"}, dir.path / "w", over_earlier_run);
  EXPECT_EQ(again.status, 128 + 25) << again.err;
  for (int repeat = 0; repeat < 3; ++repeat) {
    ExpectAlike(again,
                RunUnder(limits, false, MORLAP_PATH, {"*.ROQ"}, dir.path / "w", over_earlier_run));
  }
}

}  // namespace
}  // namespace faults
