// Fuzz target for the extractor's walk of the directory file: selection, output names, copies
// out of an archive, and the files that must never be written over. The whole run goes through
// RunKorvane on a small CD laid out on the in-memory host, and everything it prints and leaves
// behind is held against a model of the walk kept here, file by file. Under an injected fault the
// run must still keep every promise: the inputs stay as they were, every file reported
// "finished" is whole, at most the one record the fault hit reports a failure the model does not
// expect, the count matches the "finished" lines, and a run that ends early ends with the one
// failure line of the fault's error.
//
// Input: byte 0 chooses the switches (bits 0 to 3: ROL, ROQ, RNR, XMI; none means the CD path
// alone), the folder the run happens in (bits 4 and 5: an empty folder beside the CD, the CD's
// media folder, its catalogue folder, or the empty folder with obstacles laid out at names the
// records may write: see WriteCd) and, with bit 6, a fault: then a fault script follows
// (fuzz::TakeFaults) and is taken out; with bit 7, the next three bytes
// are a schedule (fuzz::ScheduleFromBytes): the run is made serially, then again on that many
// processors, and the two must agree. Then two bytes give the archive's
// size, the archive's bytes follow, and the rest is the directory file. Record lengths below 2^31
// are taken modulo 4096 so that one run stays fast; those from 2^31 on are kept, as they end the
// run.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extractor/korvane.h"
#include "extractor/message_text.h"
#include "fuzz/scratch.h"
#include "platform/failure.h"
#include "testkit/byte_order.h"
#include "testkit/records.h"

namespace {

using Folder = std::map<std::string, std::string>;  // file name -> bytes

constexpr std::size_t kRecordSize = testkit::kDirectoryRecordSize;
constexpr std::uint32_t kLengthBound = 4096;
// Archive 2 is "b", found as "B" by its folded spelling: a hard link to the directory file.
// The others cannot be opened: they leave the media folder, or do not exist.
constexpr std::string_view kIndex = "A 1\nb 2\n../MEDIA/A 3\n/dev/zero 4\n.. 5\n. 6\nGONE 7\n";
constexpr std::array<std::string_view, 8> kArchiveNames = {"",          "A",  "b", "../MEDIA/A",
                                                           "/dev/zero", "..", ".", "GONE"};
constexpr std::array<std::string_view, 4> kSwitches = {"/ROL", "-roq", "/Rnr", "-XMI"};
constexpr std::array<std::string_view, 4> kExtensions = {".ROL", ".ROQ", ".RNR", ".XMI"};

enum class Place { kOut, kMedia, kGroovie, kObstacles };

// What stands in the out folder of a run with obstacles before it begins. OLD is an earlier
// run's file, longer than any record here writes, so always replaced; SAME holds the archive's
// first kSameBytes bytes, which a record of that offset and length finds there already, and
// NEAR0 and NEAR1 the same bytes but for the first or the last one, which such a record must
// replace however near they come (when the archive is that long); LINK
// leads to the archive, ELSEWHERE to a file beside the CD that is no input, and DANGLING to a
// name the index gives but the media folder lacks (a link at an output name is never followed,
// so all three stay as they are, nothing is written where they lead, and their records are not
// created); HARD is the archive under a second name, refused as an input; TWIN1 and TWIN2 are
// two names of one file that is no input, so replacing either changes both.
constexpr std::string_view kOld = "OLD";
constexpr std::string_view kSame = "SAME";
constexpr std::size_t kSameBytes = 16;
constexpr std::string_view kNearAtStart = "NEAR0";
constexpr std::string_view kNearAtEnd = "NEAR1";
constexpr std::string_view kLink = "LINK";
constexpr std::string_view kElsewhere = "ELSEWHERE";
constexpr std::string_view kElsewhereBytes = "no output of the run";
constexpr std::string_view kDangling = "DANGLING";
constexpr std::string_view kHard = "HARD";
constexpr std::string_view kTwin = "TWIN1";
constexpr std::string_view kSecondTwin = "TWIN2";
constexpr std::string_view kTwinBytes = "two names, one file";

struct Input {
  std::vector<platform::memory::Fault> faults;
  fuzz::Schedule schedule;
  unsigned switches = 0;
  Place place = Place::kOut;
  std::string archive;
  std::string directory;
};

Input SplitInput(std::string_view whole) {
  Input input;
  std::string data(whole);
  if (data.size() >= 2 && (static_cast<std::uint8_t>(data[0]) & 0x40u) != 0) {
    input.faults = fuzz::TakeFaults(data, 2);
  }
  if (data.size() >= 4 && (static_cast<std::uint8_t>(data[0]) & 0x80u) != 0) {
    input.schedule = fuzz::ScheduleFromBytes(static_cast<std::uint8_t>(data[1]),
                                             static_cast<std::uint8_t>(data[2]),
                                             static_cast<std::uint8_t>(data[3]));
    data.erase(1, 3);
  }
  const auto byte = [&](std::size_t at) -> unsigned {
    return at < data.size() ? static_cast<std::uint8_t>(data[at]) : 0u;
  };
  input.switches = byte(0) & 0x0Fu;
  const unsigned place = (byte(0) >> 4) & 0x03u;
  constexpr std::array<Place, 4> kPlaces = {Place::kOut, Place::kMedia, Place::kGroovie,
                                            Place::kObstacles};
  input.place = kPlaces[place];
  const std::size_t archive_size = std::min<std::size_t>(byte(1) | std::size_t{byte(2)} << 8,
                                                         data.size() > 3 ? data.size() - 3 : 0);
  input.archive = data.substr(std::min<std::size_t>(3, data.size()), archive_size);
  input.directory = data.substr(std::min(data.size(), 3 + archive_size));
  for (std::size_t at = 0; at + kRecordSize <= input.directory.size(); at += kRecordSize) {
    const std::uint32_t length = testkit::ReadU32(fuzz::BytesOf(input.directory), at + 8);
    if (length < 0x80000000u) {
      testkit::PutU32(fuzz::BytesOf(input.directory), at + 8, length % kLengthBound);
    }
  }
  return input;
}

// The three folders of the run as the model sees them, and where the run happens. A folder
// holds the regular files; the out folder's links and second names are kept beside it.
struct Model {
  Folder media;
  Folder groovie;
  Folder out;
  Place place = Place::kOut;
  std::set<std::string> links;                      // in the out folder, never followed
  std::map<std::string, std::string> second_names;  // in the out folder: -> the name in `out`
  Folder& Here() {
    return place == Place::kMedia ? media : place == Place::kGroovie ? groovie : out;
  }
  // The name in Here() under which the file at `name` of the run's folder is kept.
  std::string Holder(const std::string& name) const {
    const auto second = second_names.find(name);
    return second != second_names.end() ? second->second : name;
  }
  // Every name of the run's folder that shows the file kept as `holder`.
  std::vector<std::string> NamesOf(const std::string& holder) const {
    std::vector<std::string> names = {holder};
    for (const auto& [second, first] : second_names) {
      if (first == holder) names.push_back(second);
    }
    return names;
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
  return testkit::ReadU16(fuzz::BytesOf(record), 12);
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
// file, also through its second name B in the media folder, and the archive A, also through its
// second name HARD among the obstacles), or the archive being read.
bool IsInput(const Model& model, std::string_view name, const std::string& archive) {
  if (model.place == Place::kGroovie) return name == "DIR.RL" || name == "GJD.GJD";
  if (model.place == Place::kObstacles) return name == kHard;
  return model.place == Place::kMedia && (name == archive || name == "A" || name == "B");
}

// Whether the output name cannot be replaced: it leaves the folder, is an input, or is a link
// (which a replacement never follows).
bool IsRefused(const Model& model, const std::string& name, const std::string& archive) {
  return !IsPlain(name) || IsInput(model, name, archive) || model.links.contains(name);
}

struct Verdict {
  std::string line;  // what follows the record's "... "
  bool counted = false;
  bool stops = false;
};

// One selected record of the walk, applied to the model.
Verdict ExtractRecord(Model& model, std::string_view record) {
  const std::uint32_t offset = testkit::ReadU32(fuzz::BytesOf(record), 4);
  const std::uint32_t length = testkit::ReadU32(fuzz::BytesOf(record), 8);
  const std::string_view field = record.substr(14);
  const std::string name(field.substr(0, field.find('\0')));
  const std::optional<std::string> archive =
      ResolveArchive(model.media, ArchiveNameOf(ArchiveNumber(record)));
  if (!archive) return {"not on this CD"};
  if (IsRefused(model, name, *archive)) return {"error creating output file"};
  const std::string source = model.media.at(*archive);
  std::string& output = model.Here()[model.Holder(name)];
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

// One step of the run as the console shows it: what is printed before its outcome, and the
// outcome line the model expects. A record's step also says what its output holds after it.
struct Segment {
  enum class Kind { kText, kCatalogue, kRecord, kCount };
  Kind kind = Kind::kText;
  std::string opening;
  std::string ending;
  std::string output;  // the record's output name, when the run creates it
  bool created = false;
  // A file stands at that name before the record: the record reads it and its archive (the
  // media file `archive`) to compare them.
  bool compares = false;
  std::string archive;
  std::string content;    // what that output holds after the record
  bool past_end = false;  // after a record that ends the run: reached only when that one fails
};

Segment Step(Segment::Kind kind, std::string opening, std::string ending = {}) {
  Segment segment;
  segment.kind = kind;
  segment.opening = std::move(opening);
  segment.ending = std::move(ending);
  return segment;
}

Segment RecordSegment(Model& model, std::string_view record) {
  Segment segment = Step(Segment::Kind::kRecord, {});
  segment.opening = "Extracting " + std::string(record.substr(14)) + " from " +
                    std::string(ArchiveNameOf(ArchiveNumber(record))) + "... ";
  const std::string field(record.substr(14));
  const std::string name = field.substr(0, field.find('\0'));
  const bool stood = model.Here().contains(model.Holder(name));
  segment.archive =
      ResolveArchive(model.media, ArchiveNameOf(ArchiveNumber(record))).value_or(std::string());
  const Verdict verdict = ExtractRecord(model, record);
  segment.ending = verdict.line + "\n";
  segment.created = verdict.counted || verdict.stops || verdict.line == "error copying data";
  if (segment.created) {
    segment.output = name;
    segment.content = model.Here().at(model.Holder(name));
    segment.compares = stood;
  }
  return segment;
}

// The steps of the whole run, with `model` brought to the state the run must leave. A record that
// ends the run is followed by the steps the run would take if it failed instead.
std::vector<Segment> ExpectedRun(Model& model, const Input& input, const std::string& root) {
  using Kind = Segment::Kind;
  std::vector<Segment> run = {
      Step(Kind::kText, "Korvane -- Source file extractor for The Eleventh Hour\n\n"),
      Step(Kind::kCatalogue, "Opening GJD index file " + root + "GROOVIE/GJD.GJD... ", "found\n"),
      Step(Kind::kText, "Building GJD index... ", "finished\n"),
      Step(Kind::kCatalogue, "Opening directory file " + root + "GROOVIE/DIR.RL... ", "found\n"),
      Step(Kind::kText, "Extracting files on this CD... \n\n")};
  std::optional<Model> at_end;
  int count = 0;
  const std::string_view directory = input.directory;
  std::size_t at = 0;
  for (; at + kRecordSize <= directory.size(); at += kRecordSize) {
    const std::string_view record = directory.substr(at, kRecordSize);
    if (!IsSelected(record.substr(14), input.switches)) continue;
    run.push_back(RecordSegment(model, record));
    run.back().past_end = at_end.has_value();
    if (!at_end && run.back().ending.starts_with("cannot copy ")) at_end = model;
    count += run.back().ending == "finished\n" ? 1 : 0;
  }
  if (at < directory.size()) {
    run.push_back(Step(Kind::kText, "cannot read " + root +
                                        "GROOVIE/DIR.RL: the file ends inside a 32-byte record\n"));
  } else {
    run.push_back(Step(Kind::kText, "\n"));
    run.push_back(Step(Kind::kCount, {}, std::to_string(count) + " files extracted\n"));
  }
  for (std::size_t i = run.size() - (at < directory.size() ? 1 : 2); i < run.size(); ++i) {
    run[i].past_end = at_end.has_value();
  }
  if (at_end) model = *at_end;
  return run;
}

std::string TextOf(const std::vector<Segment>& run) {
  std::string text;
  for (const Segment& segment : run) {
    if (!segment.past_end) text.append(segment.opening).append(segment.ending);
  }
  return text;
}

testkit::Tree ExpectedTree(const Model& model) {
  testkit::Tree tree = {{"cd", testkit::Folder()},
                        {"cd/GROOVIE", testkit::Folder()},
                        {"cd/MEDIA", testkit::Folder()},
                        {"out", testkit::Folder()}};
  const std::pair<const char*, const Folder*> folders[] = {
      {"cd/MEDIA/", &model.media}, {"cd/GROOVIE/", &model.groovie}, {"out/", &model.out}};
  for (const auto& [prefix, folder] : folders) {
    for (const auto& [name, bytes] : *folder) tree[prefix + name] = testkit::File(bytes);
  }
  for (const std::string& link : model.links) {
    tree["out/" + link] = testkit::Entry{testkit::Entry::Kind::kOther, {}};
  }
  if (model.place == Place::kObstacles)
    tree["elsewhere"] = testkit::File(std::string(kElsewhereBytes));
  for (const auto& [second, first] : model.second_names) {
    tree["out/" + second] = testkit::File(model.out.at(first));
  }
  return tree;
}

constexpr std::string_view kScratch = "/s";

Model WriteCd(const Input& input) {
  namespace memory = platform::memory;
  memory::Reset();
  memory::AddFolder("/s/out");
  memory::AddFile("/s/cd/GROOVIE/GJD.GJD", kIndex);
  memory::AddFile("/s/cd/GROOVIE/DIR.RL", input.directory);
  memory::AddFile("/s/cd/MEDIA/A", input.archive);
  memory::AddHardLink("/s/cd/GROOVIE/DIR.RL", "/s/cd/MEDIA/B");
  Model model;
  model.media = {{"A", input.archive}, {"B", input.directory}};
  model.groovie = {{"GJD.GJD", std::string(kIndex)}, {"DIR.RL", input.directory}};
  model.place = input.place;
  if (input.place == Place::kObstacles) {
    const std::string old(kLengthBound, 'o');
    const std::string same = input.archive.substr(0, kSameBytes);
    memory::AddFile("/s/out/OLD", old);
    memory::AddFile("/s/out/SAME", same);
    std::string near_at_start = same;
    std::string near_at_end = same;
    if (!same.empty()) {
      near_at_start.front() = static_cast<char>(near_at_start.front() ^ 0x01);
      near_at_end.back() = static_cast<char>(near_at_end.back() ^ 0x80);
    }
    memory::AddFile("/s/out/NEAR0", near_at_start);
    memory::AddFile("/s/out/NEAR1", near_at_end);
    memory::AddLink("/s/out/LINK", "../cd/MEDIA/A");
    memory::AddFile("/s/elsewhere", kElsewhereBytes);
    memory::AddLink("/s/out/ELSEWHERE", "../elsewhere");
    memory::AddLink("/s/out/DANGLING", "../cd/MEDIA/GONE");
    memory::AddHardLink("/s/cd/MEDIA/A", "/s/out/HARD");
    memory::AddFile("/s/out/TWIN1", kTwinBytes);
    memory::AddHardLink("/s/out/TWIN1", "/s/out/TWIN2");
    // The run writes nothing in the media folder, so HARD keeps the archive's bytes.
    model.out = {{std::string(kOld), old},
                 {std::string(kSame), same},
                 {std::string(kNearAtStart), near_at_start},
                 {std::string(kNearAtEnd), near_at_end},
                 {std::string(kHard), input.archive},
                 {std::string(kTwin), std::string(kTwinBytes)}};
    model.links = {std::string(kLink), std::string(kElsewhere), std::string(kDangling)};
    model.second_names = {{std::string(kSecondTwin), std::string(kTwin)}};
  }
  return model;
}

std::string Workplace(Place place) {
  if (place == Place::kMedia) return "/s/cd/MEDIA";
  if (place == Place::kGroovie) return "/s/cd/GROOVIE";
  return "/s/out";
}

// What the printed text shows of each record the run reached under an error: the model's outcome,
// a failure in its place, or no outcome at all (the run ended there).
// kNotCreated: failed with "error creating output file".
enum class Seen { kAsModelled, kFailed, kNotCreated, kCut };

// Walks the printed text along the model's steps, allowing what one failing call may change; the
// outcome of each record step reached, by its index.
// Where the reading of a faulted run's text stands. When the run writes into the media folder, a
// record's output can be a later record's archive: after a failure there, later records may
// report anything and write anything.
struct TextReader {
  std::string_view rest;
  int finished = 0;
  std::size_t failures = 0;       // outcomes read that the model does not expect
  std::size_t most_failures = 1;  // the injected errors: each may fail one record
  bool outputs_feed_inputs = false;
  // A failed lookup may hide an archive for the rest of the run: a folder that could not be
  // listed holds no other spelling of its names.
  bool lookup_failed = false;
  std::size_t hidden = 0;       // records whose archive a failed lookup may have hidden
  bool console_failed = false;  // the text may stop anywhere, inside a line too
};

// Reads the outcome of one step after its opening; nothing when the text leaves the model there.
std::optional<Seen> ReadOutcome(TextReader& reader, const Segment& step) {
  constexpr std::array<std::string_view, 4> kOutcomes = {
      "finished\n", "not on this CD\n", "error creating output file\n", "error copying data\n"};
  std::string_view& rest = reader.rest;
  if (step.kind != Segment::Kind::kRecord) {
    const std::string ending = step.kind == Segment::Kind::kCount
                                   ? std::to_string(reader.finished) + " files extracted\n"
                                   : step.ending;
    if (!rest.starts_with(ending)) return std::nullopt;
    rest.remove_prefix(ending.size());
    return Seen::kAsModelled;
  }
  const bool loose = (reader.failures > 0 || reader.hidden > 0) && reader.outputs_feed_inputs;
  std::string_view line;
  if (rest.starts_with(step.ending)) line = step.ending;
  for (const std::string_view outcome : kOutcomes) {
    // Each failure may turn one outcome into a failure, never into "finished".
    const bool allowed = loose || (reader.lookup_failed && outcome == kOutcomes[1]) ||
                         (reader.failures < reader.most_failures && outcome != kOutcomes[0]);
    if (line.empty() && allowed && rest.starts_with(outcome)) line = outcome;
  }
  if (line.empty()) {
    const bool cut_by_console =
        reader.console_failed &&
        (step.ending.starts_with(rest) ||
         std::any_of(kOutcomes.begin(), kOutcomes.end(),
                     [&](std::string_view outcome) { return outcome.starts_with(rest); }));
    if (cut_by_console) rest = {};
    return Seen::kCut;
  }
  rest.remove_prefix(line.size());
  reader.finished += line == kOutcomes[0] ? 1 : 0;
  if (line == step.ending && !loose) return Seen::kAsModelled;
  if (reader.lookup_failed && line == kOutcomes[1]) {
    ++reader.hidden;
    return Seen::kNotCreated;
  }
  ++reader.failures;
  return line == kOutcomes[2] ? Seen::kNotCreated : Seen::kFailed;
}

// Walks the printed text along the model's steps, allowing what one failing call may change; the
// outcome of each record step reached, by its index.
std::map<std::size_t, Seen> ReadFaultedText(const std::vector<Segment>& run, TextReader reader,
                                            const std::vector<int>& errors) {
  const std::string_view printed = reader.rest;
  std::map<std::size_t, Seen> seen;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const Segment& step = run[i];
    if (!reader.rest.starts_with(step.opening)) {
      if (reader.console_failed && step.opening.starts_with(reader.rest)) reader.rest = {};
      break;
    }
    reader.rest.remove_prefix(step.opening.size());
    if (step.kind == Segment::Kind::kCatalogue && reader.rest == "not found\n") return seen;
    const std::optional<Seen> outcome = ReadOutcome(reader, step);
    if (step.kind == Segment::Kind::kRecord) seen[i] = outcome.value_or(Seen::kCut);
    if (!outcome || *outcome == Seen::kCut) break;
  }
  const bool ends_on_a_failure = std::any_of(errors.begin(), errors.end(), [&](int error) {
    return fuzz::IsFailureLine(reader.rest, error);
  });
  fuzz::Require(reader.rest.empty() || ends_on_a_failure,
                "after a failing call the text goes on as modelled, or ends with its failure "
                "line; instead:\n" +
                    std::string(reader.rest) + "\nin:\n" + std::string(printed) + "\nmodelled:\n" +
                    TextOf(run));
  return seen;
}

// What failed records may leave at their output's name: nothing, what was there before one of
// them, or (once its copy began) the start of its modelled content with zeros where it was not
// written.
struct Leftover {
  std::vector<std::string> befores;
  std::vector<std::string> begun;
};

bool StartsAs(const std::string& bytes, const std::string& modelled) {
  if (bytes.size() > modelled.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != modelled[i] && bytes[i] != '\0') return false;
  }
  return true;
}

bool Fits(const Leftover& leftover, const testkit::Entry* actual) {
  if (actual == nullptr) return true;
  if (actual->kind != testkit::Entry::Kind::kFile) return false;
  const std::string& bytes = actual->bytes;
  return std::find(leftover.befores.begin(), leftover.befores.end(), bytes) !=
             leftover.befores.end() ||
         std::any_of(leftover.begun.begin(), leftover.begun.end(),
                     [&](const std::string& modelled) { return StartsAs(bytes, modelled); });
}

// The folders the run may leave behind: each record reached applies its output as modelled when
// it says so (always, when only the console failed); a record that failed leaves a leftover that
// fits (above), and nothing that is not in the model.
// A removal that failed (undoing a record done ahead) may leave any record's output begun.
void RequireFaultedTree(Model model, const std::vector<Segment>& run,
                        const std::map<std::size_t, Seen>& seen, bool console_only, bool concurrent,
                        bool removal_failed) {
  std::map<std::string, Leftover> leftovers;  // by the name the model keeps the file under
  for (const auto& [index, outcome] : seen) {
    const Segment& step = run[index];
    if (!step.created) continue;
    const bool as_modelled =
        console_only || (outcome == Seen::kAsModelled && step.ending == "finished\n");
    const std::string holder = model.Holder(step.output);
    const auto found = model.Here().find(holder);
    if (as_modelled) {
      model.Here()[holder] = step.content;
      leftovers.erase(holder);
    } else {
      Leftover& leftover = leftovers[holder];
      if (found != model.Here().end()) leftover.befores.push_back(found->second);
      // An error creating the output means that nothing of this record was written, unless a
      // concurrent run began the record once before, and undid it after a failure event: an
      // existing file it emptied then stays emptied.
      if (outcome != Seen::kNotCreated || concurrent) leftover.begun.push_back(step.content);
    }
  }
  for (std::size_t index = 0; removal_failed && index < run.size(); ++index) {
    const Segment& step = run[index];
    if (!step.created || seen.contains(index)) continue;
    const std::string holder = model.Holder(step.output);
    Leftover& leftover = leftovers[holder];
    const auto found = model.Here().find(holder);
    if (found != model.Here().end()) leftover.befores.push_back(found->second);
    leftover.begun.push_back(step.content);
  }
  testkit::Tree expected = ExpectedTree(model);
  testkit::Tree actual = fuzz::MemorySnapshot(kScratch);
  const std::string prefix = model.place == Place::kMedia     ? "cd/MEDIA/"
                             : model.place == Place::kGroovie ? "cd/GROOVIE/"
                                                              : "out/";
  for (const auto& [holder, leftover] : leftovers) {
    // Every name of the file shows the same bytes; one may be gone (a run that ends takes back
    // the output of a record it did not report by removing its name).
    const testkit::Entry* shown = nullptr;
    for (const std::string& name : model.NamesOf(holder)) {
      const auto left = actual.find(prefix + name);
      const testkit::Entry* entry = left == actual.end() ? nullptr : &left->second;
      fuzz::Require(Fits(leftover, entry),
                    "a failed record left what no step of it writes: " + prefix + name + " (" +
                        std::to_string(entry == nullptr ? 0 : entry->bytes.size()) + " bytes)");
      fuzz::Require(shown == nullptr || entry == nullptr || *entry == *shown,
                    "two names of one file differ: " + prefix + name);
      if (entry != nullptr) shown = entry;
    }
    for (const std::string& name : model.NamesOf(holder)) {
      expected.erase(prefix + name);
      actual.erase(prefix + name);
    }
  }
  fuzz::RequireSameTree(expected, actual);
}

// The printed text, the tree and the exit of a run with a failing call, against the model.
void RequireFaultedRun(const Model& initial, const std::vector<Segment>& run,
                       const std::vector<platform::memory::FiredFault>& faults, bool console_failed,
                       bool concurrent) {
  const std::string printed = platform::memory::ConsoleText();
  std::vector<int> errors;
  bool console = false;
  bool lookup = false;
  bool removal = false;
  for (const platform::memory::FiredFault& fault : faults) {
    lookup = lookup || fault.call == platform::memory::Call::kLookup;
    removal = removal || fault.call == platform::memory::Call::kRemove;
    // A failed lookup or removal shows no failure of its own.
    if (fault.call == platform::memory::Call::kConsole) {
      console = true;
    } else if (fault.call != platform::memory::Call::kLookup &&
               fault.call != platform::memory::Call::kRemove) {
      errors.push_back(fault.error);
    }
  }
  fuzz::Require(console_failed == console, "only a failing console ends the run unreported");
  // A failed lookup may have hidden an archive behind a record whose outcome never printed.
  if (console && errors.empty() && !lookup) {
    fuzz::Require(TextOf(run).starts_with(printed), "a failing console only cuts the text short");
    std::map<std::size_t, Seen> seen;
    std::size_t printed_up_to = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      printed_up_to += run[i].opening.size();
      if (printed_up_to > printed.size()) break;
      if (run[i].kind == Segment::Kind::kRecord) seen[i] = Seen::kAsModelled;
      printed_up_to += run[i].ending.size();
    }
    RequireFaultedTree(initial, run, seen, true, concurrent, removal);
    return;
  }
  TextReader reader;
  reader.rest = printed;
  reader.most_failures = errors.size();
  reader.outputs_feed_inputs = initial.place == Place::kMedia;
  reader.lookup_failed = lookup;
  reader.console_failed = console;
  RequireFaultedTree(initial, run, ReadFaultedText(run, reader, errors), false, concurrent,
                     removal);
}

// Runs Korvane on the CD from the run's folder as the program does; true when the console
// failed. Only that gives status 1, with its one line on standard error (unless a write there
// failed too); every other outcome shows in the text and the files.
bool RunOnHost(const Input& input, const std::string& cd) {
  std::vector<std::string_view> arguments = {cd};
  for (std::size_t i = 0; i < kSwitches.size(); ++i) {
    if ((input.switches >> i & 1u) != 0) arguments.push_back(kSwitches[i]);
  }
  platform::memory::SetCurrentFolder(Workplace(input.place));
  platform::Console console;
  const int status = korvane::RunReportingFailure(arguments, console);
  const std::string errors = platform::memory::ErrorStreamText();
  const auto fired = platform::memory::FiredFaults();
  const bool error_stream_failed = std::any_of(fired.begin(), fired.end(), [](const auto& fault) {
    return fault.call == platform::memory::Call::kError && fault.error != 0;
  });
  const platform::memory::FiredFault* console_fault = nullptr;
  for (const auto& fault : fired) {
    if (fault.call == platform::memory::Call::kConsole && fault.error != 0) console_fault = &fault;
  }
  fuzz::Require(status == 0 || status == 1, "the status is 0 or 1, not " + std::to_string(status));
  if (status == 0) {
    fuzz::Require(errors.empty(),
                  "a run with status 0 writes nothing on standard error: " + errors);
    return false;
  }
  fuzz::Require(console_fault != nullptr, "status 1 without a failing console");
  const std::string line = std::string("Korvane: ") +
                           platform::ConsoleFailure(console_fault->error).what() +
                           std::string("\n");
  fuzz::Require(error_stream_failed ? line.starts_with(errors) : errors == line,
                "a failing console is reported on standard error as " + line + "not as " + errors);
  return true;
}

// One run of the input on `schedule`, held against the model.
void RunAndCheck(const Input& input, const fuzz::Schedule& schedule) {
  const Model initial = WriteCd(input);
  fuzz::UseSchedule(schedule);
  platform::memory::SetFaults(input.faults);
  const std::string cd = std::string(kScratch) + "/cd";
  const bool console_failed = RunOnHost(input, cd);

  Model model = initial;
  const std::vector<Segment> run = ExpectedRun(model, input, cd + "/");
  {
    // A run that ends on a failure line (after a record's opening, or a line of its own) may
    // leave its last output to the destructor.
    const std::string printed = platform::memory::ConsoleText();
    const std::size_t last_line = printed.rfind('\n', printed.size() < 2 ? 0 : printed.size() - 2);
    const std::string_view last =
        std::string_view(printed).substr(last_line == printed.npos ? 0 : last_line + 1);
    const bool ended_failing =
        console_failed || last.starts_with("cannot ") || last.find("... cannot ") != last.npos;
    if (!ended_failing) fuzz::RequireEveryFileClosed();
  }
  const auto fired = platform::memory::FiredFaults();
  const platform::memory::FiredFault* fault = fuzz::FiredError(fired);
  if (fault != nullptr) {
    RequireFaultedRun(initial, run, fuzz::ShownErrors(fired), console_failed,
                      schedule.processors > 1);
    // An error that reached the serial run must show in the first line it ends after the fault:
    // a failure, never a success; a failed close ends the run on its failure line. (A concurrent
    // run may rightly make a failed step again, on the main thread, where a fault once injected
    // no longer fires.)
    if (schedule.processors == 1 && !console_failed && fuzz::ShownErrors(fired).size() == 1 &&
        fuzz::MustShow(*fault)) {
      const std::string printed = platform::memory::ConsoleText();
      const std::size_t before = fault->console_before;
      const std::size_t end = printed.find('\n', before);
      const std::size_t start = before == 0 ? 0 : printed.rfind('\n', before - 1) + 1;
      const std::string line =
          end == printed.npos ? std::string() : printed.substr(start, end + 1 - start);
      const std::size_t last = printed.size() < 2 ? 0 : printed.rfind('\n', printed.size() - 2);
      const std::string last_line = printed.substr(last == printed.npos ? 0 : last + 1);
      // A file standing at a record's output name is only read to compare it with the record's
      // bytes: a failed size or read of it is absorbed, the file then being written anew (and
      // held to the model as any finished file). So is a failed read of the archive for that
      // comparison: the copy reads it again. Which file stands at the output name is asked only
      // to keep the order of a concurrent run: a failure there only sends the record to the
      // front.
      const std::string& name = fault->fault.at.name;
      const std::string opening = "Extracting " + name;
      const bool read_or_size = fault->call == platform::memory::Call::kSize ||
                                fault->call == platform::memory::Call::kRead ||
                                fault->call == platform::memory::Call::kIdentity;
      const bool compared =
          (read_or_size && line.starts_with(opening) && line.size() > opening.size() &&
           (line[opening.size()] == '\0' || line[opening.size()] == ' ')) ||
          (fault->call == platform::memory::Call::kRead &&
           std::any_of(run.begin(), run.end(), [&](const Segment& step) {
             return step.compares && step.archive == name && line.starts_with(step.opening);
           }));
      const bool shown = fault->call == platform::memory::Call::kClose
                             ? fuzz::IsFailureLine(last_line, fault->error) &&
                                   last_line.starts_with("cannot close ")
                             : compared || (!line.empty() && !line.ends_with("... finished\n") &&
                                            !line.ends_with("... found\n"));
      fuzz::Require(shown, "the run went on as if nothing had happened after " +
                               fuzz::Describe(fault->fault) + ": the line after it is " + line +
                               "and the last line " + last_line);
    }
  } else {
    // No fault, or only a short transfer: exactly the modelled run.
    fuzz::Require(!console_failed, "the console does not fail");
    const std::string printed = platform::memory::ConsoleText();
    const std::string expected = TextOf(run);
    fuzz::Require(printed == expected, "printed:\n" + printed + "\nexpected:\n" + expected);
    fuzz::RequireSameTree(ExpectedTree(model), fuzz::MemorySnapshot(kScratch));
  }
  // Nothing of the run outlives it, or libFuzzer would take the host's tree for a leak.
  fuzz::ResetHostAfterRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = SplitInput(fuzz::AsText({data, size}));
  // Without a fault the model is exact, so a concurrent run held against it is held against
  // the serial run; under a fault the serial run is made as well, for the errors that must show.
  const bool concurrent = input.schedule.processors > 1;
  if (!concurrent || !input.faults.empty()) RunAndCheck(input, {});
  if (concurrent) RunAndCheck(input, input.schedule);
  return 0;
}
