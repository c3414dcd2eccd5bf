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
//
// With bit 7 of byte 0 (and not bit 6), the rest describes the files of an image that the test
// kit's writer makes instead (see WrittenImage), and the oracle is the writer's: every folder
// listing of the image holds exactly the entries the writer put into that folder, each once, of
// its size, so that a record the reader drops (one that ends exactly at its sector's end, say) or
// a name it misreads fails. Then the image goes through the whole run as above.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "extractor/disc_image.h"
#include "extractor/korvane.h"
#include "fuzz/scratch.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/failure.h"
#include "testkit/disc_writer.h"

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

// The folders a written image has: the root and three in it.
constexpr std::string_view kFolders[] = {"", "GROOVIE", "MEDIA", "X"};
constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
constexpr std::size_t kMostFiles = 64;

struct Written {
  std::vector<testkit::DiscEntry> files;
  bool joliet = false;
  testkit::RockRidge rock_ridge = testkit::RockRidge::kNone;
  std::uint32_t most_extent = 0xFFFFF800u;
  bool raw = false;
};

// The files of a written image, from `data`: byte 0's bit 1 asks for a Joliet tree, bits 2 and 3
// for Rock Ridge names (1: in the records, 2: in continuation areas), bit 4 for raw Mode 1
// sectors; byte 1, when not 0, splits files into extents of that many sectors. Then each file is
// a folder byte (modulo 4: the root, GROOVIE, MEDIA, X), a name length byte (1 plus it modulo 100),
// that many name bytes (each picking a letter, digit, `_` or `-`), and a size byte (37 bytes a
// unit). A name given twice in a folder, or a root file named as a folder, is left out.
Written WrittenImage(std::span<const std::uint8_t> data) {
  Written written;
  written.joliet = (data[0] & 0x02u) != 0;
  const unsigned rock = (data[0] >> 2) & 3u;
  written.rock_ridge = rock == 1   ? testkit::RockRidge::kInRecords
                       : rock == 2 ? testkit::RockRidge::kInContinuations
                                   : testkit::RockRidge::kNone;
  written.raw = (data[0] & 0x10u) != 0;
  std::size_t at = 1;
  const auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : 0; };
  if (const std::uint8_t sectors = next(); sectors != 0) written.most_extent = sectors * 2048u;
  std::set<std::string> paths = {"GROOVIE", "MEDIA", "X"};
  while (at < data.size() && written.files.size() < kMostFiles) {
    const std::string_view folder = kFolders[next() % 4];
    std::string name(1 + next() % 100, 'A');
    for (char& c : name) c = kNameLetters[next() % kNameLetters.size()];
    const std::size_t size = std::size_t{next()} * 37;
    const std::string path = folder.empty() ? name : std::string(folder) + "/" + name;
    if (!paths.insert(path).second) continue;
    testkit::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + size);
    written.files.push_back({path, std::move(bytes)});
  }
  return written;
}

// The oracle: each folder's listing is what the writer put there.
void RequireWrittenListings(const Written& written, const std::string& image_bytes) {
  memory::Reset();
  memory::AddFile(kImage, image_bytes);
  platform::FolderSnapshots snapshots;
  korvane::DiscImage image;
  fuzz::Require(korvane::OpenDiscImage(std::string(kImage), snapshots, image),
                "a written image opens");
  using Entry = std::tuple<std::string, std::uint64_t, bool>;  // name, size, folder
  for (const std::string_view folder : kFolders) {
    std::vector<Entry> expected;
    for (const testkit::DiscEntry& file : written.files) {
      const std::size_t slash = file.path.find('/');
      const std::string_view in =
          slash == std::string::npos ? "" : std::string_view(file.path).substr(0, slash);
      if (in == folder) {
        expected.emplace_back(file.path.substr(slash == std::string::npos ? 0 : slash + 1),
                              file.bytes.size(), false);
      }
      if (folder.empty() && slash != std::string::npos &&
          std::find(expected.begin(), expected.end(), Entry{std::string(in), 2048, true}) ==
              expected.end()) {
        expected.emplace_back(std::string(in), 2048, true);
      }
    }
    std::vector<Entry> listed;
    for (const korvane::ListedEntry& entry : korvane::ListDiscFolder(image, folder)) {
      // A folder's size is that of its records, in whole sectors: only that it is one counts.
      listed.emplace_back(entry.name, entry.file.folder ? 2048 : entry.file.size,
                          entry.file.folder);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    std::string shown;
    for (const Entry& entry : listed) shown += " " + std::get<0>(entry);
    fuzz::Require(listed == expected, "the listing of folder \"" + std::string(folder) +
                                          "\" holds what the writer put there; it lists" + shown);
  }
  memory::Reset();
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
  std::string image = fuzz::AsText({data + 1, size - 1});
  if ((data[0] & 0x80u) != 0) {
    const Written written = WrittenImage({data, size});
    const testkit::DiscImageBytes bytes = testkit::MakeDiscImage(
        written.files, written.joliet, written.most_extent, written.rock_ridge);
    image = fuzz::AsText(written.raw ? testkit::RawSectors(bytes.bytes, testkit::RawLayout::kMode1)
                                     : bytes.bytes);
    RequireWrittenListings(written, image);
  }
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
