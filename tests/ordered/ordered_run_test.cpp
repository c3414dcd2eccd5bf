// The ordered run on its own, with a toy program: jobs that are numbers read from a list, whose
// effects are entries in a small store held in memory, run on the in-memory host's scheduled
// threads over many schedules. Each outcome (the console text, the store, how the run ended) is
// compared with a plain loop that does the same jobs one after the other: the serial run as the
// programs promise it, worked out without the mechanism. So a fault of the mechanism shows here
// first, on its serial path as on its concurrent one.
//
// A job's number says what it does (bits of it, so that every mix comes up):
//   1  it says a warning line before its effects
//   2  its preparation asks for the front while jobs before it may still run
//   4  its ahead part asks for the front once (and is prepared again there, on the same job)
//   8  its ahead part fails: alongside others a failure event, serially its outcome
//   16 its ahead part is stopped part-way, after a partial entry (a stop request mid-copy)
// Every job that gets to its effect puts one entry into the store, which takes only `capacity`
// of them: a job that finds it full fails, which jobs ahead of it may have caused alongside.
#include "ordered/ordered_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/memory_host.h"

namespace toy {
namespace {

namespace memory = platform::memory;
using ordered::Ahead;
using ordered::Next;
using ordered::Turn;

constexpr int kWarns = 1;
constexpr int kFrontFromPrepare = 2;
constexpr int kFrontFromAhead = 4;
constexpr int kFails = 8;
constexpr int kStops = 16;

struct Store {
  platform::Mutex mutex;
  std::map<std::size_t, std::string> entries;  // under `mutex`
  std::size_t capacity = 0;
};

struct State {
  std::size_t position = 0;  // of the next number in the input
};

struct Job {
  ordered::Said said;
  bool begun = false;
  std::size_t index = 0;
  int number = 0;
  bool asked_front = false;  // its ahead part asked for the front once
  bool entered = false;      // its entry is in the store
  bool failed = false;
  bool full = false;
  Store* store = nullptr;
};

struct Scratch {
  ordered::ScratchBuffer buffer{64};
};

struct Program {
  using Job = toy::Job;
  using State = toy::State;
  using Scratch = toy::Scratch;
  platform::Console& console;
  const std::vector<int>& input;
  Store& store;
  State state;
};

Next Prepare(Program& program, Job& job, Turn turn) {
  if (!job.begun) {
    if (program.state.position >= program.input.size()) return Next::kEnd;
    job.begun = true;
    job.index = program.state.position++;
    job.number = program.input[job.index];
    job.store = &program.store;
    if ((job.number & kWarns) != 0) ordered::Say(job.said, "warning " + std::to_string(job.index));
  }
  if ((job.number & kFrontFromPrepare) != 0 && turn == Turn::kAhead) return Next::kReadAgainAtFront;
  return Next::kAhead;
}

Ahead RunAhead(Job& job, Scratch& scratch, const std::atomic<bool>& /*cancel*/) {
  static_cast<void>(scratch.buffer.Get(64));
  if ((job.number & kFails) != 0) {
    job.failed = true;
    return Ahead::kFailed;
  }
  if ((job.number & kFrontFromAhead) != 0 && !job.asked_front) {
    job.asked_front = true;
    return Ahead::kPrepareAgainAtFront;
  }
  const std::lock_guard lock(job.store->mutex);
  if (job.store->entries.size() >= job.store->capacity) {
    job.full = true;
    return Ahead::kFailed;
  }
  job.entered = true;
  if ((job.number & kStops) != 0) {
    job.store->entries[job.index] = "partial";
    return Ahead::kStopped;
  }
  job.store->entries[job.index] = "entry " + std::to_string(job.index);
  return Ahead::kDone;
}

void Conclude(Program& program, Job& job) {
  const std::string name = "job " + std::to_string(job.index);
  platform::WriteLine(program.console, job.failed ? name + " failed"
                                       : job.full ? name + " found the store full"
                                                  : name + " done");
}

void Undo(Program& program, Job& job, ordered::Undoing /*undoing*/) {
  if (!job.entered) return;
  const std::lock_guard lock(program.store.mutex);
  program.store.entries.erase(job.index);
  job.entered = false;
}

void Restore(Program& /*program*/, const State& /*state*/) {}

// How a run ended and what it left.
struct Outcome {
  std::string text;
  std::map<std::size_t, std::string> entries;
  std::string end;  // "completed", "stopped" or "console failed"
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << outcome.end << "\n" << outcome.text;
  for (const auto& [index, entry] : outcome.entries) out << "[" << index << ": " << entry << "] ";
  return out;
}

// The serial run worked out by hand: each job's warning, its effect, its line, in order; the
// console's write numbered `failing` (from 1; 0: none) fails and ends the run, a job stopped
// part-way ends it too, leaving no partial entry.
Outcome Expected(const std::vector<int>& input, std::size_t capacity, std::size_t failing) {
  Outcome outcome;
  std::size_t writes = 0;
  const auto write = [&](const std::string& line) {
    if (++writes == failing) return false;
    outcome.text += line + "\n";
    return true;
  };
  for (std::size_t index = 0; index < input.size(); ++index) {
    const int number = input[index];
    const std::string name = "job " + std::to_string(index);
    if ((number & kWarns) != 0 && !write("warning " + std::to_string(index))) {
      outcome.end = "console failed";
      return outcome;
    }
    std::string line = name + " done";
    if ((number & kFails) != 0) {
      line = name + " failed";
    } else if (outcome.entries.size() >= capacity) {
      line = name + " found the store full";
    } else if ((number & kStops) != 0) {
      outcome.end = "stopped";
      return outcome;
    } else {
      outcome.entries[index] = "entry " + std::to_string(index);
    }
    if (!write(line)) {
      outcome.end = "console failed";
      return outcome;
    }
  }
  outcome.end = "completed";
  return outcome;
}

// The mechanism's run of the toy on `workers` threads (0: serial) and schedule `seed`, with the
// console's write numbered `failing` failing.
Outcome RunToy(const std::vector<int>& input, std::size_t capacity, unsigned workers,
               std::uint64_t seed, std::size_t failing, std::size_t in_flight) {
  memory::Reset();
  memory::SetSchedule(seed);
  if (failing > 0) memory::SetFaults({{{memory::Call::kConsole, "", failing}, EIO, 0}});
  Outcome outcome;
  {
    Store store;
    store.capacity = capacity;
    platform::Console console;
    Program program{console, input, store, {}};
    ordered::Workers<Program> pool(workers);
    ordered::RunBounds bounds;
    bounds.in_flight = in_flight;
    bounds.waiting = 6;
    {
      ordered::OrderedRun<Program> run(program, &pool, bounds);
      try {
        outcome.end = run.Run() == ordered::RunEnd::kCompleted ? "completed" : "stopped";
      } catch (const platform::ConsoleFailure&) {
        outcome.end = "console failed";
      }
    }
    pool.Retire();
    outcome.entries = store.entries;
  }
  outcome.text = memory::ConsoleText();
  memory::Reset();
  return outcome;
}

// Inputs that bring every transition about: fronts from both steps, failures mid-window and at
// the end of the input, a warned job that fails where its warning was written at the front, a
// store that fills part-way, and a stop part-way.
struct Case {
  const char* name;
  std::vector<int> input;
  std::size_t capacity;
};

std::vector<Case> Cases() {
  std::vector<int> every_mix;
  for (int i = 0; i < 40; ++i) every_mix.push_back((i * 7 + i / 5) % 16);
  std::vector<int> mixed_stop = every_mix;
  mixed_stop[29] = kStops | kWarns;
  return {
      {"plain", {0, 0, 0, 0, 0, 0, 0, 0}, 100},
      {"warned-first-job-fails", {kWarns | kFails, 0, kWarns, 0, 0}, 100},
      {"failure-at-the-end", {0, 0, kWarns, 0, 0, 0, kFails}, 100},
      {"store-full-at-the-end", {0, kWarns, 0, 0, 0, 0, 0, kWarns}, 7},
      {"store-fills-mid-window", {0, 0, kWarns, 0, 0, 0, 0, 0, 0, 0}, 4},
      {"fronts", {kFrontFromAhead, 0, kFrontFromPrepare, kWarns | kFrontFromAhead, 0, 0}, 100},
      {"stop-serially-mid-copy", {0, kWarns, kStops, 0}, 100},
      {"stop-after-fronts", {kFrontFromPrepare, 0, kFrontFromAhead, 0, kStops, 0, 0}, 100},
      {"every-mix", every_mix, 30},
      {"every-mix-then-stop", mixed_stop, 100},
  };
}

class OrderedRun : public ::testing::TestWithParam<Case> {};

TEST_P(OrderedRun, EverySchedulesOutcomeIsTheSerialRuns) {
  const Case& c = GetParam();
  const Outcome expected = Expected(c.input, c.capacity, 0);
  EXPECT_EQ(RunToy(c.input, c.capacity, 0, 0, 0, 32), expected) << "serial";
  for (const unsigned workers : {1u, 2u, 4u}) {
    for (std::uint64_t seed = 0; seed < 24; ++seed) {
      const std::size_t in_flight = 1 + seed % 5;
      EXPECT_EQ(RunToy(c.input, c.capacity, workers, seed, 0, in_flight), expected)
          << workers << " workers, schedule " << seed;
    }
  }
}

TEST_P(OrderedRun, AConsoleFailingAtEveryWriteEndsItAsSerially) {
  // Failing at a job's warning leaves the job undone; at its last line, the job stays done.
  const Case& c = GetParam();
  const std::size_t writes = Expected(c.input, c.capacity, 0).text.size();
  for (std::size_t failing = 1; failing <= writes; ++failing) {
    const Outcome expected = Expected(c.input, c.capacity, failing);
    if (expected.end != "console failed") break;  // past the last write
    EXPECT_EQ(RunToy(c.input, c.capacity, 0, 0, failing, 32), expected) << "serial, " << failing;
    for (const unsigned workers : {2u, 4u}) {
      for (std::uint64_t seed = 0; seed < 4; ++seed) {
        EXPECT_EQ(RunToy(c.input, c.capacity, workers, seed, failing, 1 + seed % 3), expected)
            << workers << " workers, schedule " << seed << ", write " << failing << " failing";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Toy, OrderedRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& case_info) {
                           std::string name = case_info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace toy
