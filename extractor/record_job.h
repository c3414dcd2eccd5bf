// One selected record as a job of the ordered run (platform/ordered_run.h), serial or with
// workers: the main thread reads the record, opens its archive and takes every decision about
// its output; the ahead part creates the output (new only) and copies the bytes, or, where the
// name is taken, compares what stands there with the bytes it would get; the commit prints the
// verdict and counts the file.
//
// What keeps the order from showing:
//   - a record is prepared only at the front when its output could change what a later lookup
//     finds (its name is one the walk looks up, from LookedUpNames), when its archive was not
//     where it is now when the run began (it may be an output still on its way), when its
//     output name is one a job in the window already has (ignoring ASCII case), when its length
//     ends the run, and when its archive cannot be opened for a reason other than its absence
//     (such as too many open files);
//   - an existing file at the output name is never changed ahead of its turn: a worker only
//     reads it, and when it already holds exactly the record's bytes the record is finished
//     without a write; anything else is done at the front, after the line's start is printed,
//     as emptying a file cannot be undone; a file with other names (hard links) is always
//     replaced at the front, as a record before may be replacing it under another name;
//   - a failed write or create, and a failed close, are failure events (a full disk may owe
//     itself to the jobs alongside); a record whose archive is shorter than its length is the
//     same in any order and stays alongside.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <unordered_set>
#include <vector>

#include "extractor/directory_reader.h"
#include "extractor/record_steps.h"
#include "ordered/ordered_run.h"

namespace korvane {

// Everything the preparation of a record changes: where the next record is.
struct WalkState {
  std::uint64_t next_record = 0;  // offset in the directory file
};

// Where a record's job stands.
enum class RecordStage {
  kCreate,   // the archive is open; the ahead part creates the output or compares with it
  kCopy,     // the output is open (new or emptied); the ahead part copies
  kReplace,  // the name is taken by something else: replaced at the front
  kDecided,  // the verdict is known
};

struct RecordJob {
  ordered::Said said;
  DirectoryRecord record;
  std::string archive_path;
  std::string output_name;
  CdFile archive;
  platform::File output;
  const RunInputs* inputs = nullptr;  // read by the ahead part: what no output may replace
  platform::CopyMethod method = platform::CopyMethod::kKernelFirst;
  RecordStage stage = RecordStage::kDecided;
  Verdict verdict = Verdict::kFinished;
  bool created_new = false;          // the output did not exist: removing it undoes it
  bool emptied = false;              // an existing file was emptied for it
  bool named = false;                // its output name is among the window's names
  std::exception_ptr close_failure;  // a failed close, thrown once the line is printed
};

// A worker's buffers: the copy's, the file's bytes compared with it, and the raw sectors of a
// disc image those bytes are picked out of; each made with it, before the first job.
struct CopyScratch {
  static constexpr std::size_t kBytes = std::size_t{128} * 1024;
  static constexpr std::size_t kRawBytes = kBytes / 2048 * 2448;
  ordered::ScratchBuffer buffer{kBytes};
  ordered::ScratchBuffer existing{kBytes};
  ordered::ScratchBuffer raw{kRawBytes};
};

// The walk as an ordered run's program.
struct RecordWalk {
  using Job = RecordJob;
  using State = WalkState;
  using Scratch = CopyScratch;

  RecordWalk(const Walk& each_record, DirectoryReader& directory, SelectionFlags selection);

  const Walk& walk;
  platform::Console& console;
  DirectoryReader& reader;
  SelectionFlags flags;
  State state;
  std::uint32_t extracted = 0;  // committed records that finished
  // The names the walk looks up on the CD, upper-cased: an output of one of these names could
  // change what a later lookup finds, were it made out of order.
  std::unordered_set<std::string> looked_up;
  // The output names of the records in the window, upper-cased.
  std::unordered_multiset<std::string> window_names;
};

ordered::Next Prepare(RecordWalk& walk, RecordJob& job, ordered::Turn turn);
ordered::Ahead RunAhead(RecordJob& job, CopyScratch& scratch, const std::atomic<bool>& cancel);
void Conclude(RecordWalk& walk, RecordJob& job);
void Undo(RecordWalk& walk, RecordJob& job, ordered::Undoing undoing);
void Restore(RecordWalk& walk, const WalkState& state);

}  // namespace korvane
