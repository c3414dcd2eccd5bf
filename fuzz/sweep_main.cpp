// The fault sweep: each input given (a representative catalogue or movie) runs through a
// whole-run fuzz target on the in-memory host, serially and on several schedules of its threads;
// the calls each run made are then failed one at a time (the error typical of the call, EIO,
// EACCES, ENOSPC, EPIPE, or a short transfer where the call transfers bytes), each named by its
// kind, its file and its ordinal. The target's model checks every run and aborts on a broken
// promise; the sweep then names the input, the schedule and the fault. It also fails when some
// kind of call the programs make never came up, as then a whole class of faults went untried.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/memory_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using platform::memory::Call;
using platform::memory::CallMade;
using platform::memory::Fault;

// The bit of the first input byte that makes a target read a fault script after it (given by
// the build for each target); bit 7 makes it read a schedule after that.
constexpr std::uint8_t kFaultFlag = KORVANE_FAULT_FLAG;
constexpr std::uint8_t kScheduleFlag = 0x80;

// The schedules every input is swept under: serial, and three of the threads' interleavings.
const fuzz::Schedule kSchedules[] = {{1, 0}, {2, 11}, {4, 1234}, {8, 40000}};

// `input` (which has neither a fault script nor a schedule of its own) with `faults` and
// `schedule`, in the order the targets read them.
std::string Compose(const std::string& input, const std::vector<Fault>& faults,
                    const fuzz::Schedule& schedule) {
  std::string composed = input.empty() ? std::string(1, '\0') : input;
  std::string inserted;
  if (!faults.empty()) {
    composed[0] = static_cast<char>(composed[0] | kFaultFlag);
    inserted += fuzz::FaultBytes(faults);
  }
  if (schedule.processors > 1) {
    composed[0] = static_cast<char>(composed[0] | kScheduleFlag);
    inserted +=
        {static_cast<char>(schedule.processors - 1), static_cast<char>(schedule.seed & 0xFFu),
         static_cast<char>(schedule.seed >> 8 & 0xFFu)};
  }
  return composed.insert(1, inserted);
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Short transfers mean something only where bytes are transferred.
bool Transfers(Call call) {
  return call == Call::kRead || call == Call::kWrite || call == Call::kConsole ||
         call == Call::kError;
}

struct Effect {
  int error;
  std::size_t keep;
};
constexpr Effect kErrors[] = {
    {platform::memory::kTypicalError, 0}, {EIO, 0}, {EACCES, 0}, {ENOSPC, 0}, {EPIPE, 0}};
constexpr Effect kShort[] = {{0, 1}, {0, 7}};

// The letters that name the kinds of call on the command line, in the order of Call.
constexpr std::string_view kLetters = "ocwrslthzupike";

struct Tally {
  std::size_t runs = 0;
  std::size_t second_faults = 0;
  std::set<Call> kinds;
};

// The calls a run made after its first fault fired (the calls a fault there leads to).
std::vector<CallMade> CallsAfter(const std::vector<CallMade>& calls, const CallMade& fault) {
  const auto fired = std::find(calls.begin(), calls.end(), fault);
  return fired == calls.end() ? std::vector<CallMade>()
                              : std::vector<CallMade>(fired + 1, calls.end());
}

// Every effect on every call of the plain run of `input` on `schedule`.
void SweepSchedule(const std::string& label, const std::string& input,
                   const fuzz::Schedule& schedule, Tally& tally) {
  const std::string where = label + " on " + std::to_string(schedule.processors) +
                            " processor(s), schedule " + std::to_string(schedule.seed);
  fuzz::SetContext(where + ", no fault");
  Run(Compose(input, {}, schedule));
  // The last run of the target is the one on this schedule.
  const std::vector<CallMade> calls = platform::memory::CallsBeforeReset();
  std::set<std::pair<Call, std::string>> seen;
  for (const CallMade& made : calls) {
    tally.kinds.insert(made.call);
    std::vector<Effect> effects(std::begin(kErrors), std::end(kErrors));
    if (Transfers(made.call)) effects.insert(effects.end(), std::begin(kShort), std::end(kShort));
    for (const Effect& effect : effects) {
      const Fault fault{made, effect.error, effect.keep};
      fuzz::SetContext(where + ", " + fuzz::Describe(fault));
      Run(Compose(input, {fault}, schedule));
      ++tally.runs;
    }
    // Depth two: after the call's typical error, each call that run went on to make fails too.
    const Fault first{made, platform::memory::kTypicalError, 0};
    Run(Compose(input, {first}, schedule));
    for (const CallMade& later : CallsAfter(platform::memory::CallsBeforeReset(), made)) {
      tally.kinds.insert(later.call);
      const Fault second{later, platform::memory::kTypicalError, 0};
      fuzz::SetContext(where + ", " + fuzz::Describe(first) + ", then " + fuzz::Describe(second));
      Run(Compose(input, {first, second}, schedule));
      ++tally.runs;
      ++tally.second_faults;
    }
  }
  fuzz::SetContext({});
  std::printf("%s: %zu calls swept\n", where.c_str(), calls.size());
}

}  // namespace

// Prints the calls of each input's serial run as a fault script names them, for writing seeds.
int ListCalls(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Run(bytes.str());
    std::printf("%s:\n", argv[i]);
    for (const CallMade& made : platform::memory::CallsBeforeReset()) {
      std::printf("  %s\n", fuzz::Describe({made, 0, 0}).c_str());
    }
  }
  return 0;
}

// Checks that a committed fault seed means what its name says: its serial run's fault hits a
// call of kind `letter`, as an error or as a short transfer (`effect`).
int CheckSeed(const char* letter, std::string_view effect, const char* seed) {
  std::ifstream in(seed, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string input = bytes.str();
  if (input.empty()) {
    std::fprintf(stderr, "cannot read %s\n", seed);
    return 1;
  }
  // Only the serial run: a schedule in the seed is set aside.
  std::string serial = input;
  serial[0] = static_cast<char>(serial[0] & ~kScheduleFlag);
  Run(serial);
  const std::vector<platform::memory::FiredFault> fired = platform::memory::FiredBeforeReset();
  const std::size_t kind = kLetters.find(letter[0]);
  const bool hits = !fired.empty() && static_cast<std::size_t>(fired.front().call) == kind &&
                    (fired.front().error != 0) == (effect == "error");
  if (!hits) {
    std::fprintf(
        stderr, "%s: its fault %s, not a %s %s\n", seed,
        fired.empty() ? "never fires" : ("is " + fuzz::Describe(fired.front().fault)).c_str(),
        kind < kLetters.size() ? std::string(fuzz::KindName(static_cast<Call>(kind))).c_str()
                               : letter,
        std::string(effect).c_str());
    return 1;
  }
  std::printf("%s: %s\n", seed, fuzz::Describe(fired.front().fault).c_str());
  return 0;
}

// Arguments: the kinds of call that must come up (letters o c w r s l t h z u p i k e: open,
// create, write, read, resize, close, terminal, thread start, size, unlink, position, identity,
// lookup, error stream), then the inputs; or --calls and inputs, to
// list the calls of their serial runs; or --seed, a kind letter, "error" or "short" and a fault
// seed, to check that the seed's fault is what its name says.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  fuzz::SetDrivenBySweep();
  if (std::string_view(argv[1]) == "--seed" && argc == 5)
    return CheckSeed(argv[2], argv[3], argv[4]);
  if (std::string_view(argv[1]) == "--calls") return ListCalls(argc, argv);
  // Progress shows as it comes, also when the output goes to a file and a broken promise aborts.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string wanted = argv[1];
  Tally tally;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    for (const fuzz::Schedule& schedule : kSchedules) {
      SweepSchedule(path.filename().string(), bytes.str(), schedule, tally);
    }
  }
  for (const char letter : wanted) {
    const auto kind = static_cast<Call>(kLetters.find(letter));
    if (kLetters.find(letter) == kLetters.npos || !tally.kinds.contains(kind)) {
      std::fprintf(stderr, "no call of kind '%c' came up in the sweep\n", letter);
      return 1;
    }
  }
  std::printf(
      "%zu runs with a fault (%zu of them with a second one), every one as the model "
      "allows\n",
      tally.runs, tally.second_faults);
  return 0;
}
