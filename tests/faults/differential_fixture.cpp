// Differential runs in this process: the current folder and the file-size limit are set around
// each run and put back after it.
#include "tests/faults/differential_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <exception>
#include <stdexcept>
#include <string_view>

#include "expander/morlap.h"
#include "extractor/korvane.h"
#include "platform/failure.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// The top of every world: one path, so that the printed paths of two runs are equal.
fs::path Top() {
  return fs::temp_directory_path() / ("korvane-differential-" + std::to_string(::getpid()));
}

// The current folder and the soft file-size limit, for the time of one run. Writes past the
// limit fail with "File too large" instead of raising SIGXFSZ.
struct RunConditions {
  RunConditions(const fs::path& folder, std::uint64_t file_bytes) : before(fs::current_path()) {
    fs::current_path(folder);
    ::getrlimit(RLIMIT_FSIZE, &limit_before);
    xfsz_before = ::signal(SIGXFSZ, SIG_IGN);
    if (file_bytes != 0) {
      rlimit limit = limit_before;
      limit.rlim_cur = file_bytes;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
  }
  RunConditions(const RunConditions&) = delete;
  RunConditions& operator=(const RunConditions&) = delete;
  ~RunConditions() {
    ::setrlimit(RLIMIT_FSIZE, &limit_before);
    ::signal(SIGXFSZ, xfsz_before);
    fs::current_path(before);
  }
  fs::path before;
  rlimit limit_before{};
  void (*xfsz_before)(int) = nullptr;
};

// The world made afresh, the run, what it printed and left.
template <typename Run>
Outcome RunOn(const World& world, const Limits& limits, Run run) {
  const fs::path top = Top();
  fs::remove_all(top);
  fs::create_directories(top);
  const fs::path folder = world(top);
  Outcome outcome;
  platform::Console console{&outcome.lines, limits.console_bytes};
  {
    const RunConditions conditions(folder, limits.file_bytes);
    try {
      run(console);
    } catch (const platform::ConsoleFailure&) {
      outcome.failure = "the console failed";
    } catch (const std::exception& failure) {
      outcome.failure = failure.what();
    }
  }
  outcome.tree = Snapshot(top);
  fs::remove_all(top);
  return outcome;
}

std::vector<std::string_view> Views(const std::vector<std::string>& words) {
  return {words.begin(), words.end()};
}

}  // namespace

Outcome RunKorvaneOn(const World& world, const std::vector<std::string>& args, unsigned threads,
                     const Limits& limits) {
  std::vector<std::string> words = {(Top() / "cd").string()};
  words.insert(words.end(), args.begin(), args.end());
  return RunOn(world, limits, [&](platform::Console& console) {
    korvane::CopyPlan plan;
    plan.threads = threads;
    korvane::RunKorvane(Views(words), console, plan);
  });
}

Outcome RunMorlapOn(const World& world, const std::vector<std::string>& args, unsigned threads,
                    const Limits& limits) {
  return RunOn(world, limits, [&](platform::Console& console) {
    morlap::RunMorlap(Views(args), console, threads);
  });
}

void ExpectSameAsSerial(const Outcome& serial, const Outcome& concurrent, unsigned threads) {
  SCOPED_TRACE(std::to_string(threads) + " threads against one");
  EXPECT_EQ(concurrent.lines, serial.lines);
  EXPECT_EQ(concurrent.failure, serial.failure);
  ExpectSameTree(serial.tree, concurrent.tree);
}

void ExpectSameTree(const Files& serial, const Files& concurrent) {
  EXPECT_EQ(concurrent.size(), serial.size());
  for (const auto& [name, bytes] : serial) {
    const auto found = concurrent.find(name);
    if (found == concurrent.end()) {
      ADD_FAILURE() << name << " is missing";
    } else if (found->second != bytes) {
      ADD_FAILURE() << name << " differs: " << found->second.size() << " bytes, not "
                    << bytes.size();
    }
  }
  for (const auto& [name, bytes] : concurrent) {
    if (!serial.contains(name)) ADD_FAILURE() << name << " is left over";
  }
}

}  // namespace faults
