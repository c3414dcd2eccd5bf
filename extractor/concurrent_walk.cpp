// The concurrent walk's ordering rules; the header says what they guarantee and why.
#include "extractor/concurrent_walk.h"

#include <string_view>

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/system.h"

namespace korvane {
namespace {

// Copies at most handed over and not done, per worker: enough to keep every worker busy, few
// enough to bound the open files (each holds two). Records done but waiting behind a long copy
// to be reported hold no file; they are bounded apart, so that one long copy at the front does
// not idle the other workers.
constexpr std::size_t kCopiesPerWorker = 4;
constexpr std::size_t kWaitingLines = 8192;
constexpr std::size_t kMainBufferBytes = std::size_t{128} * 1024;

// How StartJob left a record.
enum class Start {
  kCopy,     // an output was begun; the copy goes to the pool
  kDecided,  // its verdict is known without a copy
  kSerial,   // the walk turned serial on the way: handle it on this thread
  kStopped,
};

void Count(ConcurrentWalk& concurrent, Verdict verdict) {
  if (verdict == Verdict::kFinished) ++concurrent.extracted;
}

bool SerialStep(ConcurrentWalk& concurrent, const DirectoryRecord& record, bool prefix_printed) {
  if (platform::StopRequested()) return false;
  const Verdict verdict = ExtractRecord(record, concurrent.walk, prefix_printed, concurrent.buffer);
  Count(concurrent, verdict);
  return verdict != Verdict::kStopped;
}

// Prints the front job's line in the serial walk's two writes, so that a console failing inside
// it leaves behind what the serial walk would: the output only once its line's start was written.
// A run-wide failure here (a failing close of the archive) ends the walk as serially too.
void PrintFront(ConcurrentWalk& concurrent) {
  CopyJob& job = *concurrent.window.front();
  platform::Console& console = concurrent.walk.console;
  try {
    if (!job.prefix_printed) platform::Write(console, job.prefix);
  } catch (const platform::ConsoleFailure&) {
    Abandon(concurrent, 0);
    throw;
  }
  try {
    platform::WriteLine(console, VerdictText(job.verdict));
    if (job.close_failure) std::rethrow_exception(job.close_failure);
  } catch (...) {
    Abandon(concurrent, 1);
    throw;
  }
  Count(concurrent, job.verdict);
  concurrent.window.pop_front();
}

// A record never handed over, or handed back undone: its archive is closed now, a failure of that
// reported in its turn.
void CloseDecided(CopyJob& job) {
  try {
    if (IsOpen(job.archive)) Close(job.archive);
  } catch (const platform::IoFailure&) {
    job.close_failure = std::current_exception();
  }
}

// The worker found the front record's output name taken. Every earlier record is reported, so
// the existing file is checked and emptied now, behind its line's start, as the serial walk does
// it, and the copy goes back to the pool. True when the verdict is known without a copy.
bool ReplaceAtFront(ConcurrentWalk& concurrent, CopyJob& job) {
  job.created = platform::CreateStatus::kCreated;  // dealt with
  try {
    platform::Write(concurrent.walk.console, job.prefix);
  } catch (const platform::ConsoleFailure&) {
    Abandon(concurrent, 0);
    throw;
  }
  job.prefix_printed = true;
  if (ReplaceOutput(job.output_name, job.archive, concurrent.walk, job.output)) {
    job.begun = true;
    HandOver(concurrent.pool, job);
    return false;
  }
  job.verdict = Verdict::kNotCreatable;
  CloseDecided(job);
  return true;
}

// Prints the lines of the done records at the front; false when the front one's output could not
// be created or its copy failed.
bool PrintDone(ConcurrentWalk& concurrent) {
  while (!concurrent.window.empty() && !platform::StopRequested() &&
         IsDone(concurrent.pool, *concurrent.window.front())) {
    CopyJob& job = *concurrent.window.front();
    if (job.created == platform::CreateStatus::kFailed || job.verdict == Verdict::kCopyFailed ||
        job.failure) {
      return false;
    }
    if (job.created == platform::CreateStatus::kNameTaken && !ReplaceAtFront(concurrent, job)) {
      continue;
    }
    PrintFront(concurrent);
  }
  return true;
}

// The front record's copy failed: everything from it on is undone and done again serially, and
// so is the rest of the walk.
bool Rewind(ConcurrentWalk& concurrent) {
  std::vector<DirectoryRecord> replay;
  const bool prefix_printed = concurrent.window.front()->prefix_printed;
  for (const std::unique_ptr<CopyJob>& job : concurrent.window) {
    WaitFor(concurrent.pool, *job);
    if (job->created_new) platform::RemoveFile(job->output_name);
    replay.push_back(job->record);
  }
  concurrent.window.clear();
  concurrent.serial = true;
  for (std::size_t i = 0; i < replay.size(); ++i) {
    if (!SerialStep(concurrent, replay[i], i == 0 && prefix_printed)) return false;
  }
  return true;
}

// Prints what is done and waits while the window is full.
bool KeepWindowShort(ConcurrentWalk& concurrent) {
  for (;;) {
    if (!PrintDone(concurrent)) return Rewind(concurrent);
    if (platform::StopRequested()) {
      Abandon(concurrent);
      return false;
    }
    if (concurrent.window.size() < kWaitingLines) {
      WaitForRoom(concurrent.pool, concurrent.copies_limit);
      if (!PrintDone(concurrent)) return Rewind(concurrent);
      return true;
    }
    WaitFor(concurrent.pool, *concurrent.window.front());
  }
}

bool CollidesWithWindow(const ConcurrentWalk& concurrent, std::string_view name) {
  for (const std::unique_ptr<CopyJob>& job : concurrent.window) {
    if (platform::EqualsIgnoringCase(OutputName(job->record), name)) return true;
  }
  return false;
}

// Emptying a file that exists is the one step no later failure could take back, so it waits
// until every earlier record is reported and follows its line's start, as in the serial walk.
Start ReplaceInOrder(ConcurrentWalk& concurrent, CopyJob& job) {
  if (!Settle(concurrent)) return Start::kStopped;
  if (concurrent.serial) return Start::kSerial;
  platform::Write(concurrent.walk.console, job.prefix);
  job.prefix_printed = true;
  if (!ReplaceOutput(job.output_name, job.archive, concurrent.walk, job.output)) {
    job.verdict = Verdict::kNotCreatable;
    return Start::kDecided;
  }
  job.begun = true;
  return Start::kCopy;
}

Start StartJob(ConcurrentWalk& concurrent, CopyJob& job) {
  const Walk& walk = concurrent.walk;
  const std::string archive_path =
      ArchivePath(walk.root, walk.table, job.record.archive, walk.snapshots, walk.image);
  if (!OpenArchive(walk.image, archive_path, job.archive)) {
    job.verdict = Verdict::kNotOnCd;
    return Start::kDecided;
  }
  const std::string_view name = OutputName(job.record);
  if (!ArchiveWasPresent(walk, job.record.archive, archive_path) ||
      CollidesWithWindow(concurrent, name)) {
    if (!Settle(concurrent)) return Start::kStopped;
    if (concurrent.serial) return Start::kSerial;
  }
  job.output_name = name;
  job.verdict = Verdict::kNotCreatable;
  if (!platform::IsPlainFileName(name)) return Start::kDecided;
  if (!concurrent.looked_up.contains(platform::ToUpperAscii(name))) {
    job.create = true;  // no later lookup can tell when it is made
    return Start::kCopy;
  }
  switch (platform::CreateNew(job.output_name, job.output)) {
    case platform::CreateStatus::kCreated:
      job.begun = job.created_new = true;
      return Start::kCopy;
    case platform::CreateStatus::kNameTaken:
      return ReplaceInOrder(concurrent, job);
    case platform::CreateStatus::kFailed:
      break;
  }
  return Start::kDecided;
}

}  // namespace

ConcurrentWalk::ConcurrentWalk(const Walk& each_record, unsigned threads)
    : walk(each_record),
      buffer(kMainBufferBytes),
      copies_limit(kCopiesPerWorker * threads),
      pool(threads, each_record.method) {
  if (pool.workers.empty()) serial = true;
  looked_up.insert("MEDIA");
  for (const std::string& name : walk.table.names) {
    if (!name.empty()) looked_up.insert(platform::ToUpperAscii(name));
  }
}

bool StepRecord(ConcurrentWalk& concurrent, const DirectoryRecord& record) {
  if (platform::StopRequested()) {
    Abandon(concurrent);
    return false;
  }
  if (concurrent.serial) return SerialStep(concurrent, record, false);
  if (IsTooLong(record)) {
    // The run-wide failure ends the walk behind every earlier record, as serially.
    return Settle(concurrent) && SerialStep(concurrent, record, false);
  }
  auto job = std::make_unique<CopyJob>();
  job->record = record;
  job->prefix = LinePrefix(record, concurrent.walk.table);
  const Start start = StartJob(concurrent, *job);
  if (start == Start::kStopped) return false;
  if (start == Start::kSerial) {
    TryClose(job->archive);
    return SerialStep(concurrent, record, false);
  }
  if (start == Start::kDecided) {
    job->done = true;
    CloseDecided(*job);
  }
  concurrent.window.push_back(std::move(job));
  if (start == Start::kCopy) HandOver(concurrent.pool, *concurrent.window.back());
  return KeepWindowShort(concurrent);
}

bool Settle(ConcurrentWalk& concurrent) {
  for (;;) {
    if (platform::StopRequested()) {
      Abandon(concurrent);
      return false;
    }
    if (!PrintDone(concurrent)) return Rewind(concurrent);
    if (concurrent.window.empty()) return true;
    WaitFor(concurrent.pool, *concurrent.window.front());
  }
}

void Abandon(ConcurrentWalk& concurrent, std::size_t first_abandoned) {
  concurrent.pool.cancel = true;
  for (std::size_t i = 0; i < concurrent.window.size(); ++i) {
    CopyJob& job = *concurrent.window[i];
    WaitFor(concurrent.pool, job);
    if (i >= first_abandoned && job.begun) platform::RemoveFile(job.output_name);
  }
  concurrent.window.clear();
  concurrent.pool.cancel = false;
}

}  // namespace korvane
