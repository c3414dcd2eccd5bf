// One selected record as a job of the ordered run (ordered/ordered_run.h), serial or with
// workers: the main thread reads the record, opens its archive and takes every decision about
// its output; the ahead part creates the output (new only) and copies the bytes, or, where the
// name is taken, compares what stands there with the bytes it would get; the commit prints the
// verdict and counts the file. Also the run's inputs, which the steps guard. Every step of a
// record is in record_job.cpp, in the order they happen; the CD is reached only through the
// calls of cd_file.h, which alone know whether it is a folder or an image.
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

#include "extractor/archive_index.h"
#include "extractor/cd_file.h"
#include "extractor/command_line.h"
#include "extractor/directory_reader.h"
#include "extractor/directory_record.h"
#include "ordered/ordered_run.h"
#include "platform/console.h"
#include "platform/file.h"

namespace korvane {

// The files the run reads, taken before the first record: the index, the directory file and every
// archive the index names that exists. No output ever replaces one of them, under any name.
struct RunInputs {
  std::vector<platform::FileIdentity> files;
  // Where each archive was found; empty for those not there. [0] is archive 1.
  std::array<std::string, ArchiveNameTable::kEntries> archive_paths;
};

// Records the identity of an open catalogue file.
void AddInput(const CdFile& file, RunInputs& inputs);
// Records the archives the table names: where each is found now and what it stands for. On a
// disc image the archives are looked up in its media folder once, here; the image itself is the
// one input they stand for.
void AddArchives(CdSource& cd, const ArchiveNameTable& table, RunInputs& inputs);

// What the walk works with, the same for every record. The CD source is used on the main thread
// only: workers read the files a job opened on it, and the run's inputs, which do not change once
// the walk begins.
struct Walk {
  CdSource& cd;
  const ArchiveNameTable& table;
  const RunInputs& inputs;
  platform::Console& console;
  platform::CopyMethod method;
};

// How one record ended; kStopped when a stop request cut its copy short.
enum class Verdict { kFinished, kNotOnCd, kNotCreatable, kCopyFailed, kStopped };

// Everything the preparation of a record changes: where the next record is.
struct WalkState {
  std::uint64_t next_record = 0;  // offset in the directory file
};

// Where a record's job stands: what it holds, whether its output name is among the window's
// names, and what undoing it takes back.
enum class RecordStage {
  kNew,             // nothing prepared yet: Prepare reads the next selected record
  kNoArchive,       // not on this CD, decided before its name joined the window; holds nothing
  kArchiveOpen,     // its archive is open: the ahead part creates the output or compares with it
  kNameTaken,       // the name holds other bytes (or other names): replaced at the front
  kCopyingNew,      // the output is new and open: the ahead part copies; undoing removes it
  kCopyingEmptied,  // an existing file was emptied and is open: the ahead part copies; undoing
                    // it for good removes it
  kDecided,         // the verdict is known; nothing of its own stands at the output name
  kCopiedNew,       // the verdict is known; the output is a file it made
  kCopiedEmptied,   // the verdict is known; the output is a file it emptied and wrote
  kCommitted,       // its line is complete and its name left the window
  kUndone,          // its effects were taken back: the job is dropped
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
  RecordStage stage = RecordStage::kNew;
  Verdict verdict = Verdict::kFinished;
  // A failed close of the archive or the output: the run's failure, thrown once the line is
  // printed, as the serial walk's close comes after it.
  std::exception_ptr close_failure;
};

// A worker's buffers: the copy's, the file's bytes compared with it, and the room the CD needs to
// read the archive's bytes (RawScratchBytes); each made with it, before the first job.
struct CopyScratch {
  static constexpr std::size_t kBytes = std::size_t{128} * 1024;
  static constexpr std::size_t kRawBytes = RawScratchBytes(kBytes);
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
