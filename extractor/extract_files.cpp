// Extraction of the selected records, serially or on a pool.
#include "extractor/extract_files.h"

#include <algorithm>
#include <vector>

#include "extractor/directory_reader.h"
#include "extractor/record_job.h"
#include "platform/system.h"

namespace korvane {
namespace {

constexpr unsigned kMostWorkers = 8;
// Copies handed to the workers and not done, per worker: enough to keep every worker busy. Each
// holds two open files; records done and waiting behind a long copy to be reported hold none.
constexpr std::size_t kCopiesPerWorker = 4;
// Files the main thread may hold open beside the workers' (the directory file, an archive and an
// output being prepared, and a spare).
constexpr std::size_t kMainThreadFiles = 4;

// The bounds of the walk: never more open files than the process may still open.
ordered::RunBounds CopyBounds(const ordered::Workers<RecordWalk>& workers) {
  ordered::RunBounds bounds;
  const std::size_t room = platform::OpenFileRoom();
  const std::size_t files = room > kMainThreadFiles ? room - kMainThreadFiles : 0;
  bounds.in_flight = std::min(kCopiesPerWorker * workers.size(), files / 2);
  return bounds;
}

}  // namespace

CopyPlan DefaultCopyPlan(const std::string& root) {
  CopyPlan plan;
  if (!platform::IsOpticalMedia(root)) {
    plan.threads = std::min(platform::ProcessorsForWorkers(), kMostWorkers);
  }
  return plan;
}

bool ExtractFiles(CdFile& directory_file, SelectionFlags flags, const ArchiveNameTable& table,
                  const RunInputs& inputs, platform::Console& console, const CopyPlan& plan,
                  CdSource& cd) {
  platform::WriteLine(console, "Extracting files on this CD... ");
  platform::WriteLine(console);
  const Walk walk{cd, table, inputs, console, plan.method};
  DirectoryReader reader(directory_file);
  RecordWalk program(walk, reader, flags);
  // No workers at all for one thread: the run is the same steps on this thread alone.
  ordered::Workers<RecordWalk> workers(plan.threads > 1 ? plan.threads : 0);
  ordered::OrderedRun<RecordWalk> run(program, &workers, CopyBounds(workers));
  if (run.Run() == ordered::RunEnd::kStopped) return false;
  const std::uint32_t extracted = program.extracted;
  platform::WriteLine(console);
  // Shown as a signed 32-bit number, like the catalogue's own numbers: from 2^31 files on the
  // count wraps below zero.
  platform::WriteLine(console,
                      std::to_string(static_cast<std::int32_t>(extracted)) + " files extracted");
  return true;
}

}  // namespace korvane
