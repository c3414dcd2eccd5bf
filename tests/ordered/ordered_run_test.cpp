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
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/memory_host.h"

// Out of memory on the main thread: while `counting` is on, the allocations the test's thread
// makes outside the toy's own steps (those of the mechanism: the workers and their scratch, its
// slots, the window, the hand-over) are counted, and the one numbered `failing` throws
// std::bad_alloc, once. With workers only those made while they are about count (`serial`, when
// set, says when the run has gone serial): from there on a failure is the serial run's own. The
// replacement operator new below consults it.
namespace toy_memory {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> failing{0};  // 0: none
// How many had been made once the workers were started, and once the run was made.
std::size_t made_with_the_workers = 0;
std::size_t made_with_the_run = 0;
std::atomic<bool (*)()> serial{nullptr};
thread_local int in_toy_step = 0;
// The in-memory host runs its threads as contexts of the one process thread, each on a stack of
// its own: the main thread is told by its stack, the frame of RunToy and what lies below it.
std::uintptr_t main_stack = 0;
constexpr std::uintptr_t kMainStackDepth = std::uintptr_t{1} << 20;

bool OnMainStack() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return main_stack != 0 && here <= main_stack && main_stack - here < kMainStackDepth;
}

bool FailsNow() {
  if (!counting.load() || in_toy_step > 0 || !OnMainStack()) return false;
  if (bool (*const gone_serial)() = serial.load(); gone_serial != nullptr && gone_serial()) {
    return false;
  }
  return allocations.fetch_add(1) + 1 == failing.load();
}

// Marks the toy's own steps, whose allocations are not the mechanism's.
struct ToyStep {
  ToyStep() { ++in_toy_step; }
  ~ToyStep() { --in_toy_step; }
  ToyStep(const ToyStep&) = delete;
  ToyStep& operator=(const ToyStep&) = delete;
};
}  // namespace toy_memory

namespace toy {
namespace {

namespace memory = platform::memory;
using ordered::Ahead;
using ordered::Next;
using ordered::Turn;
using toy_memory::ToyStep;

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
  const ToyStep step;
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
  const ToyStep step;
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
  const ToyStep step;
  const std::string name = "job " + std::to_string(job.index);
  platform::WriteLine(program.console, job.failed ? name + " failed"
                                       : job.full ? name + " found the store full"
                                                  : name + " done");
}

void Undo(Program& program, Job& job, ordered::Undoing /*undoing*/) {
  const ToyStep step;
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

const ordered::OrderedRun<Program>* watched_run = nullptr;  // the one RunToy runs

// The mechanism's run of the toy on `workers` threads (0: serial) and schedule `seed`, with the
// console's write numbered `failing` failing. With `failing_allocation` the mechanism's
// allocations are counted (toy_memory::allocations after the run) and the one it numbers fails
// (0: none); the console is then a captured one, made large enough first, so that its writes
// allocate nothing.
Outcome RunToy(const std::vector<int>& input, std::size_t capacity, unsigned workers,
               std::uint64_t seed, std::size_t failing, std::size_t in_flight,
               std::optional<std::size_t> failing_allocation = std::nullopt) {
  memory::Reset();
  memory::SetSchedule(seed);
  if (failing > 0) memory::SetFaults({{{memory::Call::kConsole, "", failing}, EIO, 0}});
  Outcome outcome;
  std::string captured;
  captured.reserve(std::size_t{1} << 16);
  {
    Store store;
    store.capacity = capacity;
    platform::Console console;
    if (failing_allocation) console.capture = &captured;
    Program program{console, input, store, {}};
    ordered::RunBounds bounds;
    bounds.in_flight = in_flight;
    bounds.waiting = 6;
    toy_memory::allocations = 0;
    toy_memory::failing = failing_allocation.value_or(0);
    toy_memory::main_stack = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    toy_memory::counting = failing_allocation.has_value();
    try {
      ordered::Workers<Program> pool(workers);
      toy_memory::made_with_the_workers = toy_memory::allocations.load();
      {
        ordered::OrderedRun<Program> run(program, &pool, bounds);
        toy_memory::made_with_the_run = toy_memory::allocations.load();
        watched_run = &run;
        if (workers > 0) toy_memory::serial = [] { return watched_run->workers == nullptr; };
        try {
          outcome.end = run.Run() == ordered::RunEnd::kCompleted ? "completed" : "stopped";
        } catch (const platform::ConsoleFailure&) {
          outcome.end = "console failed";
        }
      }
      toy_memory::counting = false;
      toy_memory::serial = nullptr;
      pool.Retire();
    } catch (const std::bad_alloc&) {
      outcome.end = "out of memory";
    }
    toy_memory::counting = false;
    toy_memory::serial = nullptr;
    toy_memory::main_stack = 0;
    outcome.entries = store.entries;
  }
  outcome.text = failing_allocation ? captured : memory::ConsoleText();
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
  // Longer than a block of the window's and the queue's deques, so that they grow mid-run.
  std::vector<int> long_run(130, 0);
  for (std::size_t i = 0; i < long_run.size(); i += 9) long_run[i] = kWarns;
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
      {"long", long_run, 1000},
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

// The job before which `outcome` is the serial run cut short by memory running out: the lines and
// entries of the jobs before it, the job's warning written or not; none when it is not that.
std::optional<std::size_t> SerialRunCutShortAt(const Case& c, const Outcome& outcome) {
  if (outcome.end != "out of memory") return std::nullopt;
  for (std::size_t job = 0; job <= c.input.size(); ++job) {
    const std::vector<int> before(c.input.begin(),
                                  c.input.begin() + static_cast<std::ptrdiff_t>(job));
    Outcome cut = Expected(before, c.capacity, 0);
    if (cut.end != "completed") break;  // the serial run ends before
    cut.end = outcome.end;
    if (cut == outcome) return job;
    if (job < c.input.size() && (c.input[job] & kWarns) != 0) {
      cut.text += "warning " + std::to_string(job) + "\n";
      if (cut == outcome) return job;
    }
  }
  return std::nullopt;
}

TEST_P(OrderedRun, OutOfMemoryAtEveryAllocationOfTheMechanism) {
  // Serially memory that runs out is the run's failure, met before a job's effects, with the jobs
  // before it committed and none after it begun. With workers about the run keeps what the serial
  // run needs and does without the rest: only the main thread's own scratch, the first thing had
  // (as many allocations as a pool without workers makes), and the run's own making may fail it,
  // before anything is done; any other allocation that fails leaves the serial outcome.
  const Case& c = GetParam();
  const Outcome expected = Expected(c.input, c.capacity, 0);
  toy_memory::main_stack = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  // Twice, the second counted: the in-memory host keeps the blocks a run gave back for its next
  // run, so once they are kept the main thread's scratch costs fewer allocations of its own.
  for (int twice = 0; twice < 2; ++twice) {
    toy_memory::allocations = 0;
    toy_memory::counting = true;
    { const ordered::Workers<Program> serial_pool(0); }
    toy_memory::counting = false;
  }
  toy_memory::main_stack = 0;
  const std::size_t main_scratch = toy_memory::allocations.load();
  for (const unsigned workers : {0u, 2u, 3u}) {
    for (std::uint64_t seed = 0; seed < (workers == 0 ? 1u : 3u); ++seed) {
      const std::size_t in_flight = 1 + seed % 3;
      // Twice: the host's scheduler keeps room it grew for the threads of a run before.
      for (int twice = 0; twice < 2; ++twice) {
        ASSERT_EQ(RunToy(c.input, c.capacity, workers, seed, 0, in_flight, 0), expected);
      }
      const std::size_t made = toy_memory::allocations.load();
      const std::size_t workers_made = toy_memory::made_with_the_workers;
      const std::size_t run_made = toy_memory::made_with_the_run;
      ASSERT_GT(made, run_made) << "a slot for the first job at least";
      for (std::size_t failing = 1; failing <= made; ++failing) {
        const Outcome outcome = RunToy(c.input, c.capacity, workers, seed, 0, in_flight, failing);
        const std::optional<std::size_t> cut = SerialRunCutShortAt(c, outcome);
        if (workers == 0) {
          EXPECT_TRUE(cut.has_value()) << "serial, allocation " << failing << ": " << outcome;
        } else if (failing <= main_scratch || (failing > workers_made && failing <= run_made)) {
          EXPECT_EQ(cut, std::optional<std::size_t>(0)) << workers << " workers: " << outcome;
        } else {
          EXPECT_EQ(outcome, expected) << workers << " workers, schedule " << seed
                                       << ", allocation " << failing << " of " << made;
        }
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

// The test binary's own operator new, for the allocations counted above; every other form of new
// and delete the library gives goes through these two. Never inlined, so that the compiler sees
// only the calls, not the malloc and free behind them.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (toy_memory::FailsNow()) throw std::bad_alloc();
  if (void* const bytes = std::malloc(size == 0 ? 1 : size)) return bytes;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* bytes) noexcept { std::free(bytes); }
[[gnu::noinline]] void operator delete(void* bytes, std::size_t /*size*/) noexcept {
  std::free(bytes);
}
