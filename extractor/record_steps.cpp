// One record's steps.
#include "extractor/record_steps.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/system.h"

namespace korvane {
namespace {

// A record's offset and length are signed 32-bit numbers to the programs that wrote the CD: from
// 2^31 on they are negative, no position or length at all. Such a length is refused before its
// copy begins, as no copy could honour it; such an offset is never reached, so its copy fails.
constexpr std::uint32_t kLargestLength = 0x7FFFFFFF;
constexpr std::uint32_t kLargestOffset = 0x7FFFFFFF;
// A stop request is looked at after each slice of a copy.
constexpr std::uint64_t kSliceBytes = std::uint64_t{8} << 20;

bool ShouldStop(const std::atomic<bool>* cancel) {
  return platform::StopRequested() || (cancel != nullptr && cancel->load());
}

// The names an archive number is looked up by: the media folder, then the archive's own.
std::array<std::string_view, 2> ArchiveLookup(const ArchiveNameTable& table, std::uint16_t number) {
  return {"MEDIA", ArchiveName(table, number)};
}

}  // namespace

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

std::string LinePrefix(const DirectoryRecord& record, const ArchiveNameTable& table) {
  std::string line = "Extracting ";
  line.append(NameField(record)).append(" from ").append(ArchiveName(table, record.archive));
  return line.append("... ");
}

void AddInput(const CdFile& file, RunInputs& inputs) { inputs.files.push_back(Identify(file)); }

void AddArchives(const std::string& root, const ArchiveNameTable& table,
                 platform::FolderSnapshots& snapshots, DiscImage* image, RunInputs& inputs) {
  if (image != nullptr) {
    std::vector<std::string> names;
    for (const std::string& name : table.names) {
      if (platform::IsPlainFileName(name)) names.push_back(name);
    }
    LookUpOnDisc(*image, root, "MEDIA", names);
  }
  for (std::size_t i = 0; i < ArchiveNameTable::kEntries; ++i) {
    const std::string path =
        ArchivePath(root, table, static_cast<std::uint16_t>(i + 1), snapshots, image);
    if (image != nullptr) {
      if (!path.empty() && FileOnDisc(*image, path) != nullptr) inputs.archive_paths[i] = path;
      continue;
    }
    // By name only: an archive that cannot be opened now is guarded all the same.
    platform::FileIdentity identity;
    if (path.empty() || !platform::IdentifyPath(path, identity)) continue;
    inputs.archive_paths[i] = path;
    inputs.files.push_back(identity);
  }
}

std::string ArchivePath(const std::string& root, const ArchiveNameTable& table,
                        std::uint16_t number, platform::FolderSnapshots& snapshots,
                        const DiscImage* image) {
  const std::array<std::string_view, 2> names = ArchiveLookup(table, number);
  if (!platform::IsPlainFileName(names[1])) return {};
  // On an image every name was looked up before the walk: the path is composed as spelled.
  if (image != nullptr) {
    return root + std::string(names[0]) + platform::kSeparator + std::string(names[1]);
  }
  return platform::ResolvePath(root, {names[0], names[1]}, snapshots);
}

std::unordered_set<std::string> LookedUpNames(const ArchiveNameTable& table) {
  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < ArchiveNameTable::kEntries; ++i) {
    for (const std::string_view name : ArchiveLookup(table, static_cast<std::uint16_t>(i + 1))) {
      if (!name.empty()) names.insert(platform::ToUpperAscii(name));
    }
  }
  return names;
}

platform::OpenStatus OpenArchive(DiscImage* image, const std::string& path, CdFile& archive) {
  if (path.empty()) return platform::OpenStatus::kNotFound;
  return OpenCdFile(image, path, archive);
}

bool ArchiveWasPresent(const Walk& walk, std::uint16_t number, const std::string& path) {
  return number >= 1 && number <= ArchiveNameTable::kEntries &&
         walk.inputs.archive_paths[number - 1] == path;
}

std::vector<platform::FileIdentity> GuardedFiles(const RunInputs& inputs, const CdFile& archive) {
  // The open archive counts as well: it may be a file this run made after the inputs were taken.
  std::vector<platform::FileIdentity> guarded = inputs.files;
  guarded.push_back(Identify(archive));
  return guarded;
}

bool IsGuarded(const RunInputs& inputs, const CdFile& archive,
               const platform::FileIdentity& identity) {
  const std::vector<platform::FileIdentity> guarded = GuardedFiles(inputs, archive);
  return std::find(guarded.begin(), guarded.end(), identity) != guarded.end();
}

bool ReplaceOutput(const std::string& name, const CdFile& archive, const Walk& walk,
                   platform::File& output) {
  return platform::ReplaceExisting(name, GuardedFiles(walk.inputs, archive), output);
}

bool IsTooLong(const DirectoryRecord& record) { return record.length > kLargestLength; }

bool IsReachable(const DirectoryRecord& record) { return record.offset <= kLargestOffset; }

void CheckLength(const DirectoryRecord& record) {
  if (IsTooLong(record)) {
    throw std::runtime_error("cannot copy " + std::string(OutputName(record)) + ": " +
                             std::to_string(record.length) +
                             " bytes is more than one copy can take");
  }
}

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

}  // namespace korvane
