// Extraction of the selected records, serially or on a pool.
#include "extractor/extract_files.h"

#include <algorithm>
#include <vector>

#include "extractor/concurrent_walk.h"
#include "extractor/directory_reader.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace korvane {
namespace {

// Files are streamed through this much memory, whatever their length.
constexpr std::size_t kCopyBufferSize = std::size_t{128} * 1024;
constexpr unsigned kMostWorkers = 8;

bool WalkSerially(DirectoryReader& reader, SelectionFlags flags, const Walk& walk,
                  std::uint32_t& extracted) {
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  DirectoryRecord record;
  while (NextRecord(reader, record)) {
    if (platform::StopRequested()) return false;
    if (!IsSelected(record, flags)) continue;
    const Verdict verdict = ExtractRecord(record, walk, false, buffer);
    if (verdict == Verdict::kStopped) return false;
    if (verdict == Verdict::kFinished) ++extracted;
  }
  return true;
}

// A failure of the walk itself (reading the directory file) comes after every earlier record,
// so those are finished and reported first; a failing console has abandoned them already.
bool WalkConcurrently(DirectoryReader& reader, SelectionFlags flags, const Walk& walk,
                      unsigned threads, std::uint32_t& extracted) {
  ConcurrentWalk concurrent(walk, threads);
  DirectoryRecord record;
  try {
    while (NextRecord(reader, record)) {
      if (IsSelected(record, flags) && !StepRecord(concurrent, record)) return false;
    }
  } catch (const platform::ConsoleFailure&) {
    Abandon(concurrent);
    throw;
  } catch (...) {
    if (!Settle(concurrent)) return false;
    throw;
  }
  if (!Settle(concurrent)) return false;
  extracted = concurrent.extracted;
  return true;
}

}  // namespace

CopyPlan DefaultCopyPlan(const std::string& root) {
  CopyPlan plan;
  if (!platform::IsOpticalMedia(root)) {
    plan.threads = std::min(platform::ProcessorsForWorkers(), kMostWorkers);
  }
  return plan;
}

bool ExtractFiles(CdFile& directory_file, SelectionFlags flags, const std::string& root,
                  const ArchiveNameTable& table, const RunInputs& inputs,
                  platform::Console& console, const CopyPlan& plan,
                  platform::FolderSnapshots& snapshots, DiscImage* image) {
  platform::WriteLine(console, "Extracting files on this CD... ");
  platform::WriteLine(console);
  const Walk walk{root, table, inputs, console, plan.method, snapshots, image};
  DirectoryReader reader(directory_file);
  std::uint32_t extracted = 0;
  const bool completed = plan.threads > 1
                             ? WalkConcurrently(reader, flags, walk, plan.threads, extracted)
                             : WalkSerially(reader, flags, walk, extracted);
  if (!completed) return false;
  platform::WriteLine(console);
  // Shown as a signed 32-bit number, like the catalogue's own numbers: from 2^31 files on the
  // count wraps below zero.
  platform::WriteLine(console,
                      std::to_string(static_cast<std::int32_t>(extracted)) + " files extracted");
  return true;
}

}  // namespace korvane
