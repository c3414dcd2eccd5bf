// The pieces of one record's steps: its line, finding and opening its archive, replacing an output
// under the rules that keep the run's inputs whole, and copying its bytes. Also what the walk
// knows of the run's inputs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "extractor/archive_index.h"
#include "extractor/cd_file.h"
#include "extractor/directory_record.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace korvane {

// The files the run reads, taken before the first record: the index, the directory file and every
// archive the index names that exists. No output ever replaces one of them, under any name.
struct RunInputs {
  std::vector<platform::FileIdentity> files;
  // Where each archive was found; empty for those not there. [0] is archive 1.
  std::array<std::string, ArchiveNameTable::kEntries> archive_paths;
};

// What the walk works with, the same for every record.
struct Walk {
  const std::string& root;
  const ArchiveNameTable& table;
  const RunInputs& inputs;
  platform::Console& console;
  platform::CopyMethod method;
  // The run's listings of the CD's folders; used on the main thread only.
  platform::FolderSnapshots& snapshots;
  // The disc image the CD is read from, or none for a folder. Its lookups are all made before the
  // walk; during it, its handle only serves positioned reads, from any thread.
  DiscImage* image;
};

// How one record ended; kStopped when a stop request cut its copy short.
enum class Verdict { kFinished, kNotOnCd, kNotCreatable, kCopyFailed, kStopped };

// The word that completes the record's line.
std::string_view VerdictText(Verdict verdict);

// "Extracting <whole name field> from <archive name>... ", the line up to its verdict.
std::string LinePrefix(const DirectoryRecord& record, const ArchiveNameTable& table);

// Records the identities of the open catalogue files and of the archives the table names. On a
// disc image the archives are looked up in its media folder once, here; the image itself is the
// one input they stand for.
void AddArchives(const std::string& root, const ArchiveNameTable& table,
                 platform::FolderSnapshots& snapshots, DiscImage* image, RunInputs& inputs);
void AddInput(const CdFile& file, RunInputs& inputs);

// The path an archive number leads to now (its name looked up in the media folder, or on an image
// composed as spelled); empty when the table holds no plain file name for it.
std::string ArchivePath(const std::string& root, const ArchiveNameTable& table,
                        std::uint16_t number, platform::FolderSnapshots& snapshots,
                        const DiscImage* image);
// Every name ArchivePath looks up for any archive of the table, upper-cased: the media folder's
// and the archives'. An output of such a name could change what a later lookup finds.
std::unordered_set<std::string> LookedUpNames(const ArchiveNameTable& table);
// kNotFound for an empty path and for a file the image does not hold; in a folder, what opening
// it said.
platform::OpenStatus OpenArchive(DiscImage* image, const std::string& path, CdFile& archive);

// Whether `path` is where the record's archive was found when the run began. Any other archive
// was made since, by this run most likely, and its bytes may still be on their way.
bool ArchiveWasPresent(const Walk& walk, std::uint16_t number, const std::string& path);

// The files no output may replace: the run's inputs, and the open archive itself (which may be a
// file this run made after the inputs were taken).
std::vector<platform::FileIdentity> GuardedFiles(const RunInputs& inputs, const CdFile& archive);
// Whether the file of `identity` is one of them.
bool IsGuarded(const RunInputs& inputs, const CdFile& archive,
               const platform::FileIdentity& identity);

// Replaces an existing output unless it is an input of the run or the open archive itself.
bool ReplaceOutput(const std::string& name, const CdFile& archive, const Walk& walk,
                   platform::File& output);

// Throws the run-wide failure for a length beyond what one copy may take.
void CheckLength(const DirectoryRecord& record);
bool IsTooLong(const DirectoryRecord& record);
// Whether the archive can be read at the record's offset at all.
bool IsReachable(const DirectoryRecord& record);

struct CopyOutcome {
  Verdict verdict = Verdict::kFinished;
  bool write_failed = false;  // the output could not take the bytes (or the padding)
};

// Copies the record's bytes into `output` in slices, looking for a stop request (or `cancel`)
// between them. A failed copy still leaves `length` bytes behind: those read from the offset,
// then zeros, never other bytes; a stopped one is left as it is.
CopyOutcome CopyRecord(const DirectoryRecord& record, CdFile& archive, platform::File& output,
                       std::span<std::uint8_t> buffer, platform::CopyMethod method,
                       const std::atomic<bool>* cancel);

}  // namespace korvane
