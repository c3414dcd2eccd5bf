// Fuzz target for the extractor's walk of the directory file: selection, output names, copies
// out of an archive, and the files that must never be written over. The whole run goes through
// RunKorvane on a small CD in a scratch folder, and everything it prints and leaves behind is held
// against a model of the walk kept here, file by file.
//
// Input: byte 0 chooses the switches (bits 0 to 3: ROL, ROQ, RNR, XMI; none means the CD path
// alone) and the folder the run happens in (bits 4 and 5: an empty folder beside the CD, the CD's
// media folder, its catalogue folder); bytes 1 and 2 give the archive's size, the archive's bytes
// follow, and the rest is the directory file. Record lengths below 2^31 are taken modulo 4096 so
// that one run stays fast; those from 2^31 on are kept, as they end the run.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/integer_text.h"
#include "extractor/korvane.h"
#include "fuzz/scratch.h"

namespace {

namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;  // file name -> bytes

constexpr std::size_t kRecordSize = 32;
constexpr std::uint32_t kLengthBound = 4096;
// Archive 2 is "b", found as "B" by its folded spelling: a hard link to the directory file.
// The others cannot be opened: they leave the media folder, or do not exist.
constexpr std::string_view kIndex = "A 1\nb 2\n../MEDIA/A 3\n/dev/zero 4\n.. 5\n. 6\nGONE 7\n";
constexpr std::array<std::string_view, 8> kArchiveNames = {"",          "A",  "b", "../MEDIA/A",
                                                           "/dev/zero", "..", ".", "GONE"};
constexpr std::array<std::string_view, 4> kSwitches = {"/ROL", "-roq", "/Rnr", "-XMI"};
constexpr std::array<std::string_view, 4> kExtensions = {".ROL", ".ROQ", ".RNR", ".XMI"};

enum class Place { kOut, kMedia, kGroovie };

struct Input {
  unsigned switches = 0;
  Place place = Place::kOut;
  std::string archive;
  std::string directory;
};

Input SplitInput(std::string_view data) {
  Input input;
  const auto byte = [&](std::size_t at) -> unsigned {
    return at < data.size() ? static_cast<std::uint8_t>(data[at]) : 0u;
  };
  input.switches = byte(0) & 0x0Fu;
  const unsigned place = (byte(0) >> 4) & 0x03u;
  input.place = place == 1 ? Place::kMedia : place == 2 ? Place::kGroovie : Place::kOut;
  const std::size_t archive_size = std::min<std::size_t>(byte(1) | std::size_t{byte(2)} << 8,
                                                         data.size() > 3 ? data.size() - 3 : 0);
  input.archive = std::string(data.substr(std::min<std::size_t>(3, data.size()), archive_size));
  input.directory = std::string(data.substr(std::min(data.size(), 3 + archive_size)));
  for (std::size_t at = 0; at + kRecordSize <= input.directory.size(); at += kRecordSize) {
    const std::uint32_t length = fuzz::U32At(input.directory, at + 8);
    if (length < 0x80000000u) fuzz::PutU32(input.directory, at + 8, length % kLengthBound);
  }
  return input;
}

// The three folders of the run as the model sees them, and where the run happens.
struct Model {
  Folder media;
  Folder groovie;
  Folder out;
  Place place = Place::kOut;
  Folder& Here() {
    return place == Place::kMedia ? media : place == Place::kGroovie ? groovie : out;
  }
};

bool IsPlain(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Upper(x) == Upper(y); });
}

unsigned ArchiveNumber(std::string_view record) {
  return static_cast<std::uint8_t>(record[12]) | unsigned{static_cast<std::uint8_t>(record[13])}
                                                     << 8;
}

std::string_view ArchiveNameOf(unsigned number) {
  return number < kArchiveNames.size() ? kArchiveNames[number] : "";
}

// The media file an archive name opens: its exact spelling, else the first folded match.
std::optional<std::string> ResolveArchive(const Folder& media, std::string_view name) {
  if (!IsPlain(name)) return std::nullopt;
  if (media.contains(std::string(name))) return std::string(name);
  for (const auto& [file, bytes] : media) {
    if (SameIgnoringCase(file, name)) return file;
  }
  return std::nullopt;
}

bool IsSelected(std::string_view field, unsigned switches) {
  if (switches == 0) return true;
  std::string upper(field);
  for (char& c : upper) c = Upper(c);
  for (std::size_t i = 0; i < kExtensions.size(); ++i) {
    if ((switches >> i & 1u) != 0 && upper.find(kExtensions[i]) != upper.npos) return true;
  }
  return false;
}

// An output the run must refuse: one of its inputs under any name (the index, the directory
// file, also through its second name B in the media folder, and the archive A), or the archive
// being read.
bool IsInput(const Model& model, std::string_view name, const std::string& archive) {
  if (model.place == Place::kGroovie) return name == "DIR.RL" || name == "GJD.GJD";
  return model.place == Place::kMedia && (name == archive || name == "A" || name == "B");
}

struct Verdict {
  std::string line;  // what follows the record's "... "
  bool counted = false;
  bool stops = false;
};

// One selected record of the walk, applied to the model.
Verdict ExtractRecord(Model& model, std::string_view record) {
  const std::uint32_t offset = fuzz::U32At(record, 4);
  const std::uint32_t length = fuzz::U32At(record, 8);
  const std::string_view field = record.substr(14);
  const std::string name(field.substr(0, field.find('\0')));
  const std::optional<std::string> archive =
      ResolveArchive(model.media, ArchiveNameOf(ArchiveNumber(record)));
  if (!archive) return {"not on this CD"};
  if (!IsPlain(name) || IsInput(model, name, *archive)) return {"error creating output file"};
  const std::string source = model.media.at(*archive);
  std::string& output = model.Here()[name];
  output.clear();
  if (length >= 0x80000000u) {
    return {korvane::EscapeForMessage("cannot copy " + name + ": " + std::to_string(length) +
                                      " bytes is more than one copy can take"),
            false, true};
  }
  // A position the archive cannot take fails the copy, whatever the length.
  if (offset < 0x80000000u && offset < source.size()) output = source.substr(offset, length);
  const bool whole = offset < 0x80000000u && output.size() == length;
  output.resize(length, '\0');
  return {whole ? "finished" : "error copying data", whole};
}

// The console text of the whole run, with the model brought to the state the run must leave.
std::string ExpectedRun(Model& model, const Input& input, const std::string& root) {
  std::string text = "Korvane -- Source file extractor for The Eleventh Hour\n\n";
  text += "Opening GJD index file " + root + "GROOVIE/GJD.GJD... found\n";
  text += "Building GJD index... finished\n";
  text += "Opening directory file " + root + "GROOVIE/DIR.RL... found\n";
  text += "Extracting files on this CD... \n\n";
  int count = 0;
  const std::string_view directory = input.directory;
  std::size_t at = 0;
  for (; at + kRecordSize <= directory.size(); at += kRecordSize) {
    const std::string_view record = directory.substr(at, kRecordSize);
    if (!IsSelected(record.substr(14), input.switches)) continue;
    text += "Extracting " + std::string(record.substr(14)) + " from " +
            std::string(ArchiveNameOf(ArchiveNumber(record))) + "... ";
    const Verdict verdict = ExtractRecord(model, record);
    text += verdict.line + "\n";
    if (verdict.stops) return text;
    count += verdict.counted ? 1 : 0;
  }
  if (at < directory.size()) {
    return text + "cannot read " + root + "GROOVIE/DIR.RL: the file ends inside a 32-byte record\n";
  }
  return text + "\n" + std::to_string(count) + " files extracted\n";
}

fuzz::Tree ExpectedTree(const Model& model) {
  fuzz::Tree tree = {{"cd", fuzz::Folder()},
                     {"cd/GROOVIE", fuzz::Folder()},
                     {"cd/MEDIA", fuzz::Folder()},
                     {"out", fuzz::Folder()}};
  const std::pair<const char*, const Folder*> folders[] = {
      {"cd/MEDIA/", &model.media}, {"cd/GROOVIE/", &model.groovie}, {"out/", &model.out}};
  for (const auto& [prefix, folder] : folders) {
    for (const auto& [name, bytes] : *folder) tree[prefix + name] = fuzz::File(bytes);
  }
  return tree;
}

Model WriteCd(const fs::path& scratch, const Input& input) {
  fs::create_directories(scratch / "cd" / "GROOVIE");
  fs::create_directories(scratch / "cd" / "MEDIA");
  fs::create_directories(scratch / "out");
  fuzz::WriteBytes(scratch / "cd" / "GROOVIE" / "GJD.GJD", kIndex);
  fuzz::WriteBytes(scratch / "cd" / "GROOVIE" / "DIR.RL", input.directory);
  fuzz::WriteBytes(scratch / "cd" / "MEDIA" / "A", input.archive);
  fs::create_hard_link(scratch / "cd" / "GROOVIE" / "DIR.RL", scratch / "cd" / "MEDIA" / "B");
  Model model;
  model.media = {{"A", input.archive}, {"B", input.directory}};
  model.groovie = {{"GJD.GJD", std::string(kIndex)}, {"DIR.RL", input.directory}};
  model.place = input.place;
  return model;
}

fs::path Workplace(const fs::path& scratch, Place place) {
  if (place == Place::kMedia) return scratch / "cd" / "MEDIA";
  if (place == Place::kGroovie) return scratch / "cd" / "GROOVIE";
  return scratch / "out";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = SplitInput(fuzz::AsText({data, size}));
  const fs::path scratch = fuzz::FreshScratch("directory-walk");
  Model model = WriteCd(scratch, input);
  const std::string cd = (scratch / "cd").string();
  std::vector<std::string_view> arguments = {cd};
  for (std::size_t i = 0; i < kSwitches.size(); ++i) {
    if ((input.switches >> i & 1u) != 0) arguments.push_back(kSwitches[i]);
  }
  std::string printed;
  platform::Console console{&printed};
  int status = -1;
  {
    const fuzz::RunIn run_in(Workplace(scratch, input.place));
    status = korvane::RunKorvane(arguments, console);
  }

  const std::string expected = ExpectedRun(model, input, cd + "/");
  fuzz::Require(status == 0, "the exit status is 0");
  fuzz::Require(printed == expected, "printed:\n" + printed + "\nexpected:\n" + expected);
  fuzz::RequireSameTree(ExpectedTree(model), fuzz::Snapshot(scratch));
  return 0;
}
