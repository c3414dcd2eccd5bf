// What the fuzz targets share beyond the test kit: a scratch folder of their own in memory-backed
// storage, the in-memory host's tree as a test kit snapshot, fault scripts taken from input bytes,
// and the check that turns a broken promise into a crash, so that libFuzzer keeps the input that
// broke it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_host.h"
#include "testkit/snapshot.h"

namespace fuzz {

// Prints `what` and aborts when `holds` is false.
void Require(bool holds, std::string_view what);
// A line printed before the broken promise, saying which run broke it (for drivers that run many).
void SetContext(std::string context);

// A folder for this process alone (its id is in the name), below /dev/shm where that exists.
// Made empty on every call, so each input starts from nothing; removed when the process exits.
std::filesystem::path FreshScratch(std::string_view target);

// Aborts, naming them, unless the run closed every output it wrote (a destructor's release is no
// close); for runs that end normally. Inline, as MemorySnapshot.
inline void RequireEveryFileClosed() {
  std::string unclosed;
  for (const std::string& path : platform::memory::UnclosedFiles()) unclosed += " " + path;
  Require(unclosed.empty(), "outputs released without a close:" + unclosed +
                                ", in a run that printed:\n" + platform::memory::ConsoleText());
}

// Aborts, naming the first path that differs, unless both trees are the same.
void RequireSameTree(const testkit::Tree& expected, const testkit::Tree& actual);

// The tree below `folder` of the in-memory host, for the targets that run on it, in the form of a
// test kit snapshot (links and special files as `kOther`). Inline, so that the targets on the
// real host, which link no in-memory host, need none.
inline testkit::Tree MemorySnapshot(std::string_view folder) {
  using Kind = platform::memory::Entry::Kind;
  testkit::Tree tree;
  for (const auto& [name, entry] : platform::memory::Snapshot(folder)) {
    tree[name] = entry.kind == Kind::kFolder ? testkit::Folder()
                 : entry.kind == Kind::kFile ? testkit::File(entry.bytes)
                                             : testkit::Entry{testkit::Entry::Kind::kOther, {}};
  }
  return tree;
}

// The fault script of a whole-run target, read from `data` just after its byte 0 and taken out
// of it: a count byte (1 plus its lowest bit faults, at most `most`), then for each fault its
// kind of call (the byte modulo the kinds), its ordinal (1 plus two bytes, low first), its effect
// (the byte modulo 6: the error typical of the call, EIO, EACCES, ENOSPC, EPIPE, or a short
// transfer keeping the next byte's count of bytes), that byte, the length of the file's name
// (modulo 32) and the name. Missing bytes read as zeros.
std::vector<platform::memory::Fault> TakeFaults(std::string& data, std::size_t most);
// The bytes that TakeFaults reads back as `faults` (errors outside its list are not written).
std::string FaultBytes(const std::vector<platform::memory::Fault>& faults);
// The name of a kind of call, as reports and the sweep show it.
std::string_view KindName(platform::memory::Call call);
// "the 2nd write of M.wav failing with EIO", for reports; the call alone for a fault that
// neither fails nor shortens.
std::string Describe(const platform::memory::Fault& fault);

// How a whole-run target's concurrent run goes, from three input bytes: 1 to 8 processors from
// the first (1 leaves the run serial), the seed of the threads' schedule from the other two.
struct Schedule {
  unsigned processors = 1;
  std::uint64_t seed = 0;
};
Schedule ScheduleFromBytes(std::uint8_t processors, std::uint8_t low, std::uint8_t high);
// Sets the in-memory host's processors and schedule for the next run (inline, as MemorySnapshot).
inline void UseSchedule(const Schedule& schedule) {
  platform::memory::SetProcessors(schedule.processors);
  platform::memory::SetSchedule(schedule.seed);
}

// The single fault that took effect in the last run, if one did and the run may show it (a
// refused thread start must not show).
const platform::memory::FiredFault* FiredError(
    const std::vector<platform::memory::FiredFault>& fired);
// Every fault of the last run that may show: the errors, a refused thread start left out.
std::vector<platform::memory::FiredFault> ShownErrors(
    const std::vector<platform::memory::FiredFault>& fired);

// Whether an error that took effect must show in what the run prints: a lookup may be absorbed
// (a folder that cannot be listed when the name as spelled is there), a failed removal only
// leaves a file behind, and a failed line on standard error has nowhere left to show.
bool MustShow(const platform::memory::FiredFault& fault);

// Whether `rest` is exactly one line reporting an unexpected failure with that error:
// "cannot <action> <file>: <reason>".
bool IsFailureLine(std::string_view rest, int error);

// Whether the sweep drives the target (fuzz/sweep_main.cpp; else libFuzzer or a replay). The sweep
// runs each input thousands of times and reads each run's calls after it; libFuzzer counts the
// allocations and frees of every run, and runs an input again to look for a leak whenever more
// were made than freed, so for it nothing of a run may outlive the run.
void SetDrivenBySweep();
bool DrivenBySweep();
// Resets the in-memory host at the end of a whole-run target's run: what the sweep reads of the
// run (platform::memory::CallsBeforeReset) is kept only for the sweep. Inline, as MemorySnapshot.
inline void ResetHostAfterRun() {
  platform::memory::Reset();
  // A second reset gives back the calls and faults the first one kept of the run.
  if (!DrivenBySweep()) platform::memory::Reset();
}

// The fuzzer's input as text, and text as the bytes the test kit's byte order reads and writes.
std::string AsText(std::span<const std::uint8_t> bytes);
std::span<const std::uint8_t> BytesOf(std::string_view text);
std::span<std::uint8_t> BytesOf(std::string& text);

}  // namespace fuzz
