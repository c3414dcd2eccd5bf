// The steps of one record's job; the header says why their order never shows.
#include "extractor/record_job.h"

#include <algorithm>
#include <span>

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace korvane {
namespace {

using ordered::Ahead;
using ordered::Next;
using ordered::Turn;

// The next record the switches select, or false at the end of the directory file.
bool NextSelected(RecordWalk& walk, DirectoryRecord& record) {
  while (NextRecord(walk.reader, record)) {
    walk.state.next_record = RecordOffset(walk.reader);
    if (IsSelected(record, walk.flags)) return true;
  }
  return false;
}

// Closes the archive; a close that fails is reported after the line, as the serial walk's close
// comes after it, and ends the run there.
void CloseArchive(RecordJob& job) {
  try {
    if (IsOpen(job.archive)) Close(job.archive);
  } catch (const platform::IoFailure&) {
    if (!job.close_failure) job.close_failure = std::current_exception();
  }
}

Next Decided(RecordJob& job, Verdict verdict) {
  job.verdict = verdict;
  job.stage = RecordStage::kDecided;
  CloseArchive(job);
  return Next::kCommit;
}

void Name(RecordWalk& walk, RecordJob& job) {
  walk.window_names.insert(platform::ToUpperAscii(job.output_name));
  job.named = true;
}

// Ahead of its turn: everything that could tell the order sends the record to the front.
Next PrepareAhead(RecordWalk& walk, RecordJob& job) {
  const std::string upper = platform::ToUpperAscii(job.output_name);
  if (IsTooLong(job.record) ||
      !ArchiveWasPresent(walk.walk, job.record.archive, job.archive_path) ||
      walk.looked_up.contains(upper) || walk.window_names.contains(upper)) {
    return Next::kReadAgainAtFront;
  }
  switch (OpenArchive(walk.walk.image, job.archive_path, job.archive)) {
    case platform::OpenStatus::kOpened:
      break;
    case platform::OpenStatus::kFailed:
      return Next::kReadAgainAtFront;  // out of descriptors, say: at the front it is the serial
                                       // walk's
    case platform::OpenStatus::kNotFound:
    case platform::OpenStatus::kNotRegular:
      return Decided(job, Verdict::kNotOnCd);
  }
  Name(walk, job);
  if (!platform::IsPlainFileName(job.output_name)) return Decided(job, Verdict::kNotCreatable);
  job.stage = RecordStage::kCreate;
  return Next::kAhead;
}

// At the front, every record before this one is reported: its steps are the serial walk's, its
// line's start first, so that whatever ends the run on the way ends it on that line.
Next PrepareAtFront(RecordWalk& walk, RecordJob& job) {
  ordered::WriteSaid(walk.console, job.said);
  if (job.stage != RecordStage::kReplace) {
    if (OpenArchive(walk.walk.image, job.archive_path, job.archive) !=
        platform::OpenStatus::kOpened) {
      return Decided(job, Verdict::kNotOnCd);
    }
    Name(walk, job);
    if (!platform::IsPlainFileName(job.output_name)) return Decided(job, Verdict::kNotCreatable);
    // A new output is made here, in order, so that the lookups of later records see it. A name
    // that is taken stays taken, whatever the file there: comparing it goes ahead.
    switch (platform::CreateNew(job.output_name, job.output)) {
      case platform::CreateStatus::kCreated:
        job.created_new = true;
        CheckLength(job.record);
        job.stage = RecordStage::kCopy;
        return Next::kAhead;
      case platform::CreateStatus::kNameTaken:
        if (IsTooLong(job.record)) break;  // emptied, then refused, as serially
        job.stage = RecordStage::kCreate;
        return Next::kAhead;
      case platform::CreateStatus::kFailed:
        return Decided(job, Verdict::kNotCreatable);
    }
  } else if (OpenArchive(walk.walk.image, job.archive_path, job.archive) !=
             platform::OpenStatus::kOpened) {
    return Decided(job, Verdict::kNotOnCd);
  }
  // Emptying the file that stands there cannot be undone: the line's start went first.
  if (!ReplaceOutput(job.output_name, job.archive, walk.walk, job.output)) {
    return Decided(job, Verdict::kNotCreatable);
  }
  job.emptied = true;
  CheckLength(job.record);
  job.stage = RecordStage::kCopy;
  return Next::kAhead;
}

// Closes both files; a failed close ends the run once the line is printed, as serially.
Ahead CloseBoth(RecordJob& job, Ahead ahead) {
  try {
    platform::Close(job.output);
  } catch (const platform::IoFailure&) {
    if (!job.close_failure) job.close_failure = std::current_exception();
  }
  CloseArchive(job);
  return ahead;
}

Ahead Copy(RecordJob& job, CopyScratch& scratch, const std::atomic<bool>& cancel) {
  const CopyOutcome outcome =
      CopyRecord(job.record, job.archive, job.output, scratch.buffer.Get(CopyScratch::kBytes),
                 job.method, &cancel);
  job.verdict = outcome.verdict;
  if (outcome.verdict == Verdict::kStopped) {
    platform::TryClose(job.output);
    TryClose(job.archive);
    return Ahead::kStopped;
  }
  job.stage = RecordStage::kDecided;
  // An archive shorter than the record reads the same in any order; a write that failed may
  // owe itself to the records alongside.
  return CloseBoth(job, outcome.write_failed ? Ahead::kFailed : Ahead::kDone);
}

// Whether the file standing at the output name, open in `job.output`, holds exactly the bytes
// the record would give it.
bool HoldsTheRecord(RecordJob& job, CopyScratch& scratch) {
  std::uint64_t size = 0;
  if (!platform::TrySize(job.output, size) || size != job.record.length ||
      !IsReachable(job.record)) {
    return false;
  }
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, CopyScratch::kBytes));
    bool failed = false;
    const std::span<std::uint8_t> wanted = scratch.buffer.Get(CopyScratch::kBytes).first(piece);
    const std::span<std::uint8_t> standing = scratch.existing.Get(CopyScratch::kBytes).first(piece);
    const std::span<std::uint8_t> raw = scratch.raw.Get(CopyScratch::kRawBytes);
    if (ReadAt(job.archive, job.record.offset + done, wanted, raw, failed) != piece || failed ||
        platform::ReadAt(job.output, done, standing, failed) != piece || failed ||
        !std::equal(wanted.begin(), wanted.end(), standing.begin())) {
      return false;
    }
    done += piece;
  }
  return true;
}

// The name is taken: the file there is only read. When it holds the record's bytes already the
// record is finished; other bytes are replaced at the front, and so is a file with other names
// (hard links), which a record before this one may be replacing under another name: what it
// holds now tells nothing then. What could not be replaced there either (a link, a folder, a file
// that cannot be opened for writing, an input of the run) is not creatable; a failed open may owe
// itself to the records alongside (too many open files).
Ahead Compare(RecordJob& job, CopyScratch& scratch) {
  platform::FileIdentity identity;
  if (!platform::OpenExistingForWriting(job.output_name, job.output, identity)) {
    job.verdict = Verdict::kNotCreatable;
    job.stage = RecordStage::kDecided;
    CloseArchive(job);
    return Ahead::kFailed;
  }
  if (IsGuarded(*job.inputs, job.archive, identity)) {
    job.verdict = Verdict::kNotCreatable;
    job.stage = RecordStage::kDecided;
    return CloseBoth(job, Ahead::kDone);
  }
  if (platform::HasOtherNames(job.output) || !HoldsTheRecord(job, scratch)) {
    // A failed close is reported once the record's line is printed, as any.
    try {
      platform::Close(job.output);
    } catch (const platform::IoFailure&) {
      job.close_failure = std::current_exception();
    }
    CloseArchive(job);
    job.stage = RecordStage::kReplace;
    return Ahead::kPrepareAgainAtFront;
  }
  job.verdict = Verdict::kFinished;
  job.stage = RecordStage::kDecided;
  return CloseBoth(job, Ahead::kDone);
}

}  // namespace

RecordWalk::RecordWalk(const Walk& each_record, DirectoryReader& directory,
                       SelectionFlags selection)
    : walk(each_record),
      console(each_record.console),
      reader(directory),
      flags(selection),
      looked_up(LookedUpNames(each_record.table)) {
  state.next_record = RecordOffset(directory);
}

Next Prepare(RecordWalk& walk, RecordJob& job, Turn turn) {
  if (job.said.pieces.empty()) {
    if (!NextSelected(walk, job.record)) return Next::kEnd;
    ordered::Say(job.said, LinePrefix(job.record, walk.walk.table), false);
    job.archive_path = ArchivePath(walk.walk.root, walk.walk.table, job.record.archive,
                                   walk.walk.snapshots, walk.walk.image);
    job.output_name = OutputName(job.record);
    job.inputs = &walk.walk.inputs;
    job.method = walk.walk.method;
  }
  return turn == Turn::kAhead ? PrepareAhead(walk, job) : PrepareAtFront(walk, job);
}

Ahead RunAhead(RecordJob& job, CopyScratch& scratch, const std::atomic<bool>& cancel) {
  if (job.stage == RecordStage::kCreate) {
    switch (platform::CreateNew(job.output_name, job.output)) {
      case platform::CreateStatus::kCreated:
        job.created_new = true;
        job.stage = RecordStage::kCopy;
        break;
      case platform::CreateStatus::kNameTaken:
        return Compare(job, scratch);
      case platform::CreateStatus::kFailed:
        // Alongside others a failure event: a full folder may owe itself to them.
        job.verdict = Verdict::kNotCreatable;
        job.stage = RecordStage::kDecided;
        CloseArchive(job);
        return Ahead::kFailed;
    }
  }
  if (job.stage == RecordStage::kCopy) return Copy(job, scratch, cancel);
  return Ahead::kDone;
}

void Conclude(RecordWalk& walk, RecordJob& job) {
  if (job.named)
    walk.window_names.erase(walk.window_names.find(platform::ToUpperAscii(job.output_name)));
  job.named = false;
  platform::WriteLine(walk.console, VerdictText(job.verdict));
  if (job.close_failure) std::rethrow_exception(job.close_failure);
  if (job.verdict == Verdict::kFinished) ++walk.extracted;
}

void Undo(RecordWalk& walk, RecordJob& job, ordered::Undoing undoing) {
  if (job.named) {
    walk.window_names.erase(walk.window_names.find(platform::ToUpperAscii(job.output_name)));
    job.named = false;
  }
  platform::TryClose(job.output);
  TryClose(job.archive);
  // An emptied file stays emptied when the record is done again, which empties it anew; a run
  // that ends leaves no output of a record it did not report.
  if (job.created_new || (job.emptied && undoing == ordered::Undoing::kAbandon)) {
    platform::RemoveFile(job.output_name);
  }
  job.created_new = job.emptied = false;
}

void Restore(RecordWalk& walk, const WalkState& state) {
  SeekRecord(walk.reader, state.next_record);
}

}  // namespace korvane
