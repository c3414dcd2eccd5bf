// The steps of one record's job, in the order they happen: the run's inputs and the names the walk
// looks up, taken before the first record; then for each record its preparation on the main
// thread, its ahead part (creating, comparing, copying) on a worker or at the front, and its
// commit or its undoing. The header says why their order never shows.
#include "extractor/record_job.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/failure.h"
#include "platform/path.h"
#include "platform/system.h"

namespace korvane {
namespace {

using ordered::Ahead;
using ordered::Next;
using ordered::Turn;

// A record's offset and length are signed 32-bit numbers to the programs that wrote the CD: from
// 2^31 on they are negative, no position or length at all. Such a length is refused before its
// copy begins, as no copy could honour it; such an offset is never reached, so its copy fails.
constexpr std::uint32_t kLargestLength = 0x7FFFFFFF;
constexpr std::uint32_t kLargestOffset = 0x7FFFFFFF;
// A stop request is looked at after each slice of a copy.
constexpr std::uint64_t kSliceBytes = std::uint64_t{8} << 20;

// ---- Before the first record: the run's inputs, and the names the walk looks up

// The names an archive number is looked up by: the media folder, then the archive's own.
std::array<std::string_view, 2> ArchiveLookup(const ArchiveNameTable& table, std::uint16_t number) {
  return {"MEDIA", ArchiveName(table, number)};
}

// The path an archive number leads to now; empty when the table holds no plain file name for it.
std::string ArchivePath(CdSource& cd, const ArchiveNameTable& table, std::uint16_t number) {
  const std::array<std::string_view, 2> names = ArchiveLookup(table, number);
  if (!platform::IsPlainFileName(names[1])) return {};
  return PathOnCd(cd, names[0], names[1]);
}

// Every name ArchivePath looks up for any archive of the table, upper-cased: the media folder's
// and the archives'. An output of such a name could change what a later lookup finds.
std::unordered_set<std::string> LookedUpNames(const ArchiveNameTable& table) {
  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < ArchiveNameTable::kEntries; ++i) {
    for (const std::string_view name : ArchiveLookup(table, static_cast<std::uint16_t>(i + 1))) {
      if (!name.empty()) names.insert(platform::ToUpperAscii(name));
    }
  }
  return names;
}

}  // namespace

void AddInput(const CdFile& file, RunInputs& inputs) { inputs.files.push_back(Identify(file)); }

void AddArchives(CdSource& cd, const ArchiveNameTable& table, RunInputs& inputs) {
  std::vector<std::string> names;
  for (const std::string& name : table.names) {
    if (platform::IsPlainFileName(name)) names.push_back(name);
  }
  LookUp(cd, "MEDIA", names);
  for (std::size_t i = 0; i < ArchiveNameTable::kEntries; ++i) {
    const std::string path = ArchivePath(cd, table, static_cast<std::uint16_t>(i + 1));
    if (!path.empty() && TakeInput(cd, path, inputs.files)) inputs.archive_paths[i] = path;
  }
}

RecordWalk::RecordWalk(const Walk& each_record, DirectoryReader& directory,
                       SelectionFlags selection)
    : walk(each_record),
      console(each_record.console),
      reader(directory),
      flags(selection),
      looked_up(LookedUpNames(each_record.table)) {
  state.next_record = RecordOffset(directory);
}

namespace {

// ---- Preparing a record, on the main thread

// The next record the switches select, or false at the end of the directory file.
bool NextSelected(RecordWalk& walk, DirectoryRecord& record) {
  while (NextRecord(walk.reader, record)) {
    walk.state.next_record = RecordOffset(walk.reader);
    if (IsSelected(record, walk.flags)) return true;
  }
  return false;
}

// "Extracting <whole name field> from <archive name>... ", the line up to its verdict.
std::string LinePrefix(const DirectoryRecord& record, const ArchiveNameTable& table) {
  std::string line = "Extracting ";
  line.append(NameField(record)).append(" from ").append(ArchiveName(table, record.archive));
  return line.append("... ");
}

bool IsTooLong(const DirectoryRecord& record) { return record.length > kLargestLength; }

// Whether the archive can be read at the record's offset at all.
bool IsReachable(const DirectoryRecord& record) { return record.offset <= kLargestOffset; }

// Throws the run-wide failure for a length beyond what one copy may take.
void CheckLength(const DirectoryRecord& record) {
  if (IsTooLong(record)) {
    throw std::runtime_error("cannot copy " + std::string(OutputName(record)) + ": " +
                             std::to_string(record.length) +
                             " bytes is more than one copy can take");
  }
}

// Whether `path` is where the record's archive was found when the run began. Any other archive
// was made since, by this run most likely, and its bytes may still be on their way.
bool ArchiveWasPresent(const Walk& walk, std::uint16_t number, const std::string& path) {
  return number >= 1 && number <= ArchiveNameTable::kEntries &&
         walk.inputs.archive_paths[number - 1] == path;
}

// kNotFound for an empty path; else what opening it on the CD said.
platform::OpenStatus OpenArchive(CdSource& cd, const std::string& path, CdFile& archive) {
  if (path.empty()) return platform::OpenStatus::kNotFound;
  return OpenCdFile(cd, path, archive);
}

// Whether the record's output name is among the window's names at `stage`.
bool InWindow(RecordStage stage) {
  return stage != RecordStage::kNew && stage != RecordStage::kNoArchive &&
         stage != RecordStage::kCommitted && stage != RecordStage::kUndone;
}

// Its archive is open: its output name joins the window's.
void Name(RecordWalk& walk, RecordJob& job) {
  walk.window_names.insert(platform::ToUpperAscii(job.output_name));
  job.stage = RecordStage::kArchiveOpen;
}

void Unname(RecordWalk& walk, const RecordJob& job) {
  const auto named = walk.window_names.find(platform::ToUpperAscii(job.output_name));
  if (named != walk.window_names.end()) walk.window_names.erase(named);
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

// Not on this CD before its name joined the window: nothing is open.
Next NoArchive(RecordJob& job) {
  job.verdict = Verdict::kNotOnCd;
  job.stage = RecordStage::kNoArchive;
  return Next::kCommit;
}

// The files no output may replace: the run's inputs, and the open archive itself.
std::vector<platform::FileIdentity> GuardedFiles(const RunInputs& inputs, const CdFile& archive) {
  // The open archive counts as well: it may be a file this run made after the inputs were taken.
  std::vector<platform::FileIdentity> guarded = inputs.files;
  guarded.push_back(Identify(archive));
  return guarded;
}

// Replaces an existing output unless it is an input of the run or the open archive itself.
bool ReplaceOutput(const std::string& name, const CdFile& archive, const Walk& walk,
                   platform::File& output) {
  return platform::ReplaceExisting(name, GuardedFiles(walk.inputs, archive), output);
}

// Ahead of its turn: everything that could tell the order sends the record to the front.
Next PrepareAhead(RecordWalk& walk, RecordJob& job) {
  const std::string upper = platform::ToUpperAscii(job.output_name);
  if (IsTooLong(job.record) ||
      !ArchiveWasPresent(walk.walk, job.record.archive, job.archive_path) ||
      walk.looked_up.contains(upper) || walk.window_names.contains(upper)) {
    return Next::kReadAgainAtFront;
  }
  switch (OpenArchive(walk.walk.cd, job.archive_path, job.archive)) {
    case platform::OpenStatus::kOpened:
      break;
    case platform::OpenStatus::kFailed:
      return Next::kReadAgainAtFront;  // out of descriptors, say: at the front it is the serial
                                       // walk's
    case platform::OpenStatus::kNotFound:
    case platform::OpenStatus::kNotRegular:
      return NoArchive(job);
  }
  Name(walk, job);
  if (!platform::IsPlainFileName(job.output_name)) return Decided(job, Verdict::kNotCreatable);
  return Next::kAhead;
}

// At the front, every record before this one is reported: its steps are the serial walk's, its
// line's start first, so that whatever ends the run on the way ends it on that line. A record
// whose ahead part found its name taken comes here again (kNameTaken) to replace it.
Next PrepareAtFront(RecordWalk& walk, RecordJob& job) {
  ordered::WriteSaid(walk.console, job.said);
  if (job.stage != RecordStage::kNameTaken) {
    if (OpenArchive(walk.walk.cd, job.archive_path, job.archive) != platform::OpenStatus::kOpened) {
      return NoArchive(job);
    }
    Name(walk, job);
    if (!platform::IsPlainFileName(job.output_name)) return Decided(job, Verdict::kNotCreatable);
    // A new output is made here, in order, so that the lookups of later records see it. A name
    // that is taken stays taken, whatever the file there: comparing it goes ahead.
    switch (platform::CreateNew(job.output_name, job.output)) {
      case platform::CreateStatus::kCreated:
        job.stage = RecordStage::kCopyingNew;
        CheckLength(job.record);
        return Next::kAhead;
      case platform::CreateStatus::kNameTaken:
        if (IsTooLong(job.record)) break;  // emptied, then refused, as serially
        return Next::kAhead;
      case platform::CreateStatus::kFailed:
        return Decided(job, Verdict::kNotCreatable);
    }
  } else if (OpenArchive(walk.walk.cd, job.archive_path, job.archive) !=
             platform::OpenStatus::kOpened) {
    return Decided(job, Verdict::kNotOnCd);
  }
  // Emptying the file that stands there cannot be undone: the line's start went first.
  if (!ReplaceOutput(job.output_name, job.archive, walk.walk, job.output)) {
    return Decided(job, Verdict::kNotCreatable);
  }
  job.stage = RecordStage::kCopyingEmptied;
  CheckLength(job.record);
  return Next::kAhead;
}

}  // namespace

Next Prepare(RecordWalk& walk, RecordJob& job, Turn turn) {
  if (job.stage == RecordStage::kNew) {
    if (!NextSelected(walk, job.record)) return Next::kEnd;
    ordered::Say(job.said, LinePrefix(job.record, walk.walk.table), false);
    job.archive_path = ArchivePath(walk.walk.cd, walk.walk.table, job.record.archive);
    job.output_name = OutputName(job.record);
    job.inputs = &walk.walk.inputs;
    job.method = walk.walk.method;
  }
  return turn == Turn::kAhead ? PrepareAhead(walk, job) : PrepareAtFront(walk, job);
}

namespace {

// ---- The ahead part: creating, comparing and copying, on a worker or at the front

bool ShouldStop(const std::atomic<bool>* cancel) {
  return platform::StopRequested() || (cancel != nullptr && cancel->load());
}

struct CopyOutcome {
  Verdict verdict = Verdict::kFinished;
  bool write_failed = false;  // the output could not take the bytes (or the padding)
};

// Copies the record's bytes into `output` in slices, looking for a stop request (or `cancel`)
// between them. A failed copy still leaves `length` bytes behind: those read from the offset,
// then zeros, never other bytes; a stopped one is left as it is.
CopyOutcome CopyRecord(const DirectoryRecord& record, CdFile& archive, platform::File& output,
                       std::span<std::uint8_t> buffer, platform::CopyMethod method,
                       const std::atomic<bool>* cancel) {
  // An offset the archive cannot take fails the copy whatever the length, 0 included.
  const bool reachable = IsReachable(record);
  platform::CopyResult result;
  while (reachable && result.copied < record.length) {
    if (ShouldStop(cancel)) return {Verdict::kStopped, false};
    const std::uint64_t slice = std::min<std::uint64_t>(record.length - result.copied, kSliceBytes);
    const platform::CopyResult part =
        CopyRange(archive, record.offset + result.copied, slice, output, buffer, method);
    result.copied += part.copied;
    result.read_failed = part.read_failed;
    result.write_failed = part.write_failed;
    if (part.copied < slice || part.read_failed || part.write_failed) break;
  }
  if (result.write_failed) return {Verdict::kCopyFailed, true};
  if (result.copied < record.length && !platform::TryResize(output, record.length)) {
    return {Verdict::kCopyFailed, true};
  }
  const bool whole = reachable && result.copied == record.length && !result.read_failed;
  return {whole ? Verdict::kFinished : Verdict::kCopyFailed, false};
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
  job.stage =
      job.stage == RecordStage::kCopyingNew ? RecordStage::kCopiedNew : RecordStage::kCopiedEmptied;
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

// Whether the file of `identity` is one no output may replace.
bool IsGuarded(const RunInputs& inputs, const CdFile& archive,
               const platform::FileIdentity& identity) {
  const std::vector<platform::FileIdentity> guarded = GuardedFiles(inputs, archive);
  return std::find(guarded.begin(), guarded.end(), identity) != guarded.end();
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
    job.stage = RecordStage::kNameTaken;
    return Ahead::kPrepareAgainAtFront;
  }
  job.verdict = Verdict::kFinished;
  job.stage = RecordStage::kDecided;
  return CloseBoth(job, Ahead::kDone);
}

}  // namespace

Ahead RunAhead(RecordJob& job, CopyScratch& scratch, const std::atomic<bool>& cancel) {
  if (job.stage == RecordStage::kArchiveOpen) {
    switch (platform::CreateNew(job.output_name, job.output)) {
      case platform::CreateStatus::kCreated:
        job.stage = RecordStage::kCopyingNew;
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
  if (job.stage == RecordStage::kCopyingNew || job.stage == RecordStage::kCopyingEmptied) {
    return Copy(job, scratch, cancel);
  }
  return Ahead::kDone;
}

namespace {

// ---- The commit, and taking a job back

// The word that completes the record's line.
std::string_view VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kFinished:
      return "finished";
    case Verdict::kNotOnCd:
      return "not on this CD";
    case Verdict::kNotCreatable:
      return "error creating output file";
    case Verdict::kCopyFailed:
      return "error copying data";
    case Verdict::kStopped:
      break;
  }
  return {};
}

// Whether the output is a file the record made, so that removing it undoes it.
bool MadeNew(RecordStage stage) {
  return stage == RecordStage::kCopyingNew || stage == RecordStage::kCopiedNew;
}

// Whether the output is an existing file the record emptied.
bool Emptied(RecordStage stage) {
  return stage == RecordStage::kCopyingEmptied || stage == RecordStage::kCopiedEmptied;
}

}  // namespace

void Conclude(RecordWalk& walk, RecordJob& job) {
  if (InWindow(job.stage)) Unname(walk, job);
  job.stage = RecordStage::kCommitted;
  platform::WriteLine(walk.console, VerdictText(job.verdict));
  if (job.close_failure) std::rethrow_exception(job.close_failure);
  if (job.verdict == Verdict::kFinished) ++walk.extracted;
}

void Undo(RecordWalk& walk, RecordJob& job, ordered::Undoing undoing) {
  if (InWindow(job.stage)) Unname(walk, job);
  platform::TryClose(job.output);
  TryClose(job.archive);
  // An emptied file stays emptied when the record is done again, which empties it anew; a run
  // that ends leaves no output of a record it did not report.
  if (MadeNew(job.stage) || (Emptied(job.stage) && undoing == ordered::Undoing::kAbandon)) {
    platform::RemoveFile(job.output_name);
  }
  job.stage = RecordStage::kUndone;
}

void Restore(RecordWalk& walk, const WalkState& state) {
  SeekRecord(walk.reader, state.next_record);
}

}  // namespace korvane
