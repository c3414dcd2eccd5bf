// Fuzz target for Korvane on a disc image: the input is the image, laid out on the in-memory host
// as /cd/cd.iso, and the whole run goes through RunKorvane twice, with four workers and serially.
// Whatever the image holds, both runs must return, close every file, leave the image and
// everything outside the current folder as it was, and create nothing but the regular files their
// "Extracting" lines name; and, as the walk's order rules promise, both runs must print the same
// lines and leave the same files. A run that ends with its count line counts its "finished"
// lines. Under an injected fault the run is made once, serially, and must keep every promise but
// the comparison.
//
// Input: byte 0 picks the run's folder (bit 0: the image's own folder, where an output could
// meet the image, else /out) and, with bit 6, faults: then a fault script follows
// (fuzz::TakeFaults) and is taken out. The rest is the image. The concurrent run's threads take
// the in-memory host's schedule, one at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/korvane.h"
#include "fuzz/scratch.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace {

namespace memory = platform::memory;

constexpr std::string_view kImage = "/cd/cd.iso";

struct Outcome {
  std::string lines;
  testkit::Tree tree;  // all of the host's tree
};

Outcome RunOnce(const std::string& image, const std::string& here, unsigned threads,
                const std::vector<memory::Fault>& faults) {
  memory::Reset();
  memory::AddFile(kImage, image);
  memory::AddFolder("/out");
  memory::SetCurrentFolder(here);
  memory::SetFaults(faults);
  const testkit::Tree before = fuzz::MemorySnapshot("/");
  platform::Console console;
  const std::string_view arguments[] = {kImage};
  korvane::CopyPlan plan;
  plan.threads = threads;
  try {
    korvane::RunKorvane(arguments, console, plan);
  } catch (const platform::ConsoleFailure&) {
    fuzz::Require(!faults.empty(), "the console fails only under a fault");
  }
  const std::string lines = memory::ConsoleText();
  if (faults.empty()) fuzz::RequireEveryFileClosed();
  fuzz::Require(memory::FileBytes(kImage) == image, "the image is unchanged");
  Outcome outcome{lines, fuzz::MemorySnapshot("/")};
  const std::string folder = here.substr(1) + "/";
  for (const auto& [path, entry] : outcome.tree) {
    const bool inside = path.rfind(folder, 0) == 0 && path.size() > folder.size();
    const auto was = before.find(path);
    if (was != before.end() && was->second == entry) continue;
    fuzz::Require(inside && path.find('/', folder.size()) == std::string::npos,
                  "only the current folder changes: " + path);
    fuzz::Require(entry.kind == testkit::Entry::Kind::kFile, "an output is a file: " + path);
    const std::string name = path.substr(folder.size());
    fuzz::Require(lines.find("Extracting " + name) != std::string::npos,
                  "an output is named by its line: " + path);
  }
  for (const auto& [path, entry] : before) {
    fuzz::Require(outcome.tree.contains(path), "nothing is removed: " + path);
  }
  // A run through its catalogues ends with the count of its "finished" lines.
  const std::size_t walk = lines.find("Extracting files on this CD... ");
  if (walk != std::string::npos && lines.ends_with(" files extracted\n")) {
    std::size_t finished = 0;
    for (std::size_t at = walk; (at = lines.find("... finished\n", at)) != std::string::npos;
         ++at) {
      ++finished;
    }
    fuzz::Require(lines.ends_with("\n" + std::to_string(finished) + " files extracted\n"),
                  "the count is that of the finished lines");
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string here = (data[0] & 1u) != 0 ? "/cd" : "/out";
  if ((data[0] & 0x40u) != 0) {
    std::string rest = fuzz::AsText({data, size});
    const std::vector<memory::Fault> faults = fuzz::TakeFaults(rest, 2);
    RunOnce(rest.substr(1), here, 1, faults);
    memory::Reset();
    return 0;
  }
  const std::string image = fuzz::AsText({data + 1, size - 1});
  // The serial run comes last, so that the fault sweep counts its calls.
  const Outcome concurrent = RunOnce(image, here, 4, {});
  const Outcome serial = RunOnce(image, here, 1, {});
  fuzz::Require(serial.lines == concurrent.lines,
                "serial:\n" + serial.lines + "\nconcurrent:\n" + concurrent.lines);
  fuzz::RequireSameTree(serial.tree, concurrent.tree);
  // Nothing of the run outlives it, or libFuzzer would take the host's tree for a leak.
  memory::Reset();
  return 0;
}
