// Fuzz target for the movie block stream with its image and sound steps. The whole run goes
// through RunMorlap on one movie in a scratch folder; what it prints and every file it leaves
// there are held against a model of the block walk kept here, with the test kit's reference
// decoder for the square-law sound and its WAV header: frames byte for byte, the WAV file sample
// for sample with its two size fields matching its length, the counts in the summary matching the
// files, the movie unchanged.
//
// Input: byte 0 sets obstacles (bit 0: a folder where frame 0001 must go; bit 1: a folder where
// the sound file must go; bit 2: frame 0000's name already a hard link to the movie; bits 4 and
// 5: an earlier run's file at frame 0000's name and at the sound file's, which the run replaces;
// bit 6: a symbolic link to frame 0009, which is not there, where frame 0001 must go); the rest
// is the movie file. With bit 3 of byte 0, a fault script follows it (fuzz::TakeFaults); with
// bit 7, the next three bytes are a schedule
// (fuzz::ScheduleFromBytes): the run is made serially, then again on that many processors, and the
// two must agree. Both are taken out before the rest is read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "expander/morlap.h"
#include "fuzz/scratch.h"
#include "testkit/byte_order.h"
#include "testkit/records.h"
#include "testkit/square_law.h"

namespace {

constexpr unsigned kFolderAtFrameOne = 1;
constexpr unsigned kFolderAtSound = 2;
constexpr unsigned kFrameZeroIsMovie = 4;
constexpr unsigned kFileAtFrameZero = 0x10;  // an earlier run's frame, replaced when reached
constexpr unsigned kFileAtSound = 0x20;      // an earlier run's WAV file, replaced when reached
constexpr unsigned kLinkAtFrameOne = 0x40;   // a dangling link to frame 0009, never followed
constexpr unsigned kObstacles = 0x77;
constexpr std::string_view kStale = "an earlier run's file";
constexpr std::size_t kHeaderBytes = testkit::kBlockHeaderSize;

// What the model expects of one movie.
struct Expansion {
  unsigned obstacles = 0;
  std::string_view movie;
  std::string text;                 // the console text
  std::vector<std::string> frames;  // frame n holds frames[n]
  std::vector<std::string> images;  // every image payload, written or not
  bool sound_open = false;
  std::string samples;                    // WAV sample bytes after the header
  std::vector<std::string> sound_pieces;  // each sound block's samples
  unsigned sound_blocks = 0;
};

std::string FrameName(std::size_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "M#" + digits + ".jpg";
}

bool FrameCreatable(const Expansion& run) {
  const std::size_t number = run.frames.size();
  if (number == 1 && (run.obstacles & kFolderAtFrameOne) != 0) return false;
  if (number == 1 && (run.obstacles & kLinkAtFrameOne) != 0) return false;
  return !(number == 0 && (run.obstacles & kFrameZeroIsMovie) != 0);
}

void DecodeSound(Expansion& run, std::uint8_t kind, unsigned argument, std::string_view payload) {
  testkit::SoundModel model = testkit::StartSound(kind, static_cast<std::uint16_t>(argument));
  std::vector<std::uint8_t> samples;
  testkit::DecodeInto(model, fuzz::BytesOf(payload), samples);
  run.sound_pieces.push_back(fuzz::AsText(samples));
  run.samples += run.sound_pieces.back();
}

std::string HexByte(unsigned value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

// One block whose header starts at `at`; returns where the next one starts, or npos when the
// movie ends here.
std::size_t ModelBlock(Expansion& run, std::size_t at) {
  const std::string_view movie = run.movie;
  if (movie.size() - at < kHeaderBytes) {
    run.text += "  Warning: block cut short by end of file\n";
    return std::string_view::npos;
  }
  const auto kind = static_cast<std::uint8_t>(movie[at]);
  const auto id_high = static_cast<std::uint8_t>(movie[at + 1]);
  const std::uint32_t size = testkit::ReadU32(fuzz::BytesOf(movie), at + 2);
  const unsigned argument = testkit::ReadU16(fuzz::BytesOf(movie), at + 6);
  at += kHeaderBytes;
  if (id_high != 0x10)
    run.text += "Warning: Unexpected ID value of " + std::to_string(id_high) + "\n";
  const std::string_view payload = movie.substr(at, size);
  const bool cut = payload.size() < size;
  if (kind == 0x12) run.images.emplace_back(payload);
  if (kind == 0x12 && FrameCreatable(run)) {
    run.frames.emplace_back(payload);
  } else if (kind == 0x12) {
    run.text += "  Error writing JPG file\n";
  } else if ((kind == 0x20 || kind == 0x21) && (run.obstacles & kFolderAtSound) != 0) {
    run.text += "  Error writing WAV file\n";
  } else if (kind == 0x20 || kind == 0x21) {
    run.sound_open = true;
    DecodeSound(run, kind, argument, payload);
    ++run.sound_blocks;
  } else if (kind == 0x30) {
    return at;  // a header-only block: its size field is not used
  } else if (kind == 0x84) {
    run.text += "  Error: Start block in unexpected location, aborting\n";
    return std::string_view::npos;
  } else {
    // A skip past the end is no error: the walk simply finds no further header.
    run.text += "  Warning: Unsupported block type 0x" + HexByte(kind) + ", skipping " +
                std::to_string(size) + " bytes\n";
    return cut ? std::string_view::npos : at + size;
  }
  if (cut) {
    run.text += "  Warning: block cut short by end of file\n";
    return std::string_view::npos;
  }
  return at + size;
}

Expansion ModelRun(std::string_view movie, unsigned obstacles) {
  Expansion run;
  run.movie = movie;
  run.obstacles = obstacles;
  if (movie.size() < kHeaderBytes || movie[0] != '\x84' || movie[1] != '\x10') {
    run.text = "M.ROQ is not a valid ROL/ROQ/RNR file\n";
    return run;
  }
  run.text = "Expanding M.ROQ ...\n";
  for (std::size_t at = kHeaderBytes; at != std::string_view::npos && at < movie.size();) {
    at = ModelBlock(run, at);
  }
  if (!run.frames.empty()) {
    run.text += "  " + std::to_string(run.frames.size()) + " video frame(s) found\n";
  }
  if (run.sound_blocks > 0) {
    run.text += "  " + std::to_string(run.sound_blocks) + " audio frame(s) found\n";
  }
  return run;
}

// The model of `movie` with `obstacles`. The sweep runs each movie thousands of times, and
// modelling one with a large sound block costs more than running it: for the sweep the last model
// is kept for the next run; else (fuzz::DrivenBySweep) it is made afresh into `made`.
const Expansion& ModelOf(std::string_view movie, unsigned obstacles,
                         std::optional<Expansion>& made) {
  if (!fuzz::DrivenBySweep()) return made.emplace(ModelRun(movie, obstacles));
  struct Kept {
    std::string movie;
    unsigned obstacles = 0;
    std::optional<Expansion> model;
  };
  static Kept* const kept = new Kept;  // never destroyed, as the driver may end at any run
  if (!kept->model || kept->movie != movie || kept->obstacles != obstacles) {
    kept->model.reset();
    kept->movie.assign(movie);
    kept->obstacles = obstacles;
    kept->model.emplace(ModelRun(kept->movie, obstacles));
  }
  return *kept->model;
}

// The WAV file: the fixed 44-byte header, its sizes set from the length, then the samples.
std::string WavFile(const std::string& samples) {
  return fuzz::AsText(testkit::WavHeader(samples.size())) + samples;
}

testkit::Tree ExpectedTree(const Expansion& run) {
  testkit::Tree tree = {{"here", testkit::Folder()},
                        {"here/M.ROQ", testkit::File(std::string(run.movie))}};
  if ((run.obstacles & kFileAtFrameZero) != 0)
    tree["here/M#0000.jpg"] = testkit::File(std::string(kStale));
  if ((run.obstacles & kFileAtSound) != 0) tree["here/M.wav"] = testkit::File(std::string(kStale));
  if ((run.obstacles & kLinkAtFrameOne) != 0) {
    tree["here/M#0001.jpg"] = testkit::Entry{testkit::Entry::Kind::kOther, {}};
  }
  if ((run.obstacles & kFolderAtFrameOne) != 0) tree["here/M#0001.jpg"] = testkit::Folder();
  if ((run.obstacles & kFolderAtSound) != 0) tree["here/M.wav"] = testkit::Folder();
  if ((run.obstacles & kFrameZeroIsMovie) != 0) tree["here/M#0000.jpg"] = tree["here/M.ROQ"];
  for (std::size_t i = 0; i < run.frames.size(); ++i) {
    tree["here/" + FrameName(i)] = testkit::File(run.frames[i]);
  }
  if (run.sound_open) tree["here/M.wav"] = testkit::File(WavFile(run.samples));
  return tree;
}

void SetUp(std::string_view movie, unsigned obstacles) {
  namespace memory = platform::memory;
  memory::Reset();
  memory::AddFile("/s/here/M.ROQ", movie);
  if ((obstacles & kFileAtFrameZero) != 0) memory::AddFile("/s/here/M#0000.jpg", kStale);
  if ((obstacles & kFileAtSound) != 0) memory::AddFile("/s/here/M.wav", kStale);
  if ((obstacles & kLinkAtFrameOne) != 0) memory::AddLink("/s/here/M#0001.jpg", "M#0009.jpg");
  if ((obstacles & kFolderAtFrameOne) != 0) memory::AddFolder("/s/here/M#0001.jpg");
  if ((obstacles & kFolderAtSound) != 0) memory::AddFolder("/s/here/M.wav");
  if ((obstacles & kFrameZeroIsMovie) != 0)
    memory::AddHardLink("/s/here/M.ROQ", "/s/here/M#0000.jpg");
  memory::SetCurrentFolder("/s/here");
}

constexpr std::string_view kJpgError = "  Error writing JPG file\n";
constexpr std::string_view kWavError = "  Error writing WAV file\n";
constexpr std::string_view kUnexpectedId = "Warning: Unexpected ID value of ";

std::size_t CountOf(std::string_view text, std::string_view line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != text.npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// The text without the lines one failing call may add or change: error lines and counts.
std::string WithoutErrorsAndCounts(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    if (line != kJpgError && line != kWavError && !line.ends_with(" frame(s) found\n")) {
      kept += line;
    }
  }
  return kept;
}

// The frame files left behind hold image payloads of the movie, byte for byte, in their order (a
// frame whose file could not be made leaves the next one its number); only a run that ends on a
// failure inside a frame may leave that last one cut short. Returns how many there are.
std::size_t RequireFramesInOrder(const Expansion& run, testkit::Tree& expected,
                                 const testkit::Tree& actual, bool may_cut) {
  if ((run.obstacles & kFrameZeroIsMovie) != 0) return 0;
  std::size_t image = 0;
  std::size_t file = 0;
  for (;; ++file, ++image) {
    const auto found = actual.find("here/" + FrameName(file));
    if (found == actual.end() || found->second.kind != testkit::Entry::Kind::kFile) break;
    const std::string& bytes = found->second.bytes;
    // An earlier run's frame that no frame of this run replaced.
    if (file == 0 && (run.obstacles & kFileAtFrameZero) != 0 && bytes == kStale) break;
    while (image < run.images.size() && run.images[image] != bytes &&
           !(may_cut && run.images[image].starts_with(bytes))) {
      ++image;
    }
    fuzz::Require(image < run.images.size(),
                  "frame file " + FrameName(file) + " holds no image of the movie in order");
    if (run.images[image] != bytes) may_cut = false;  // only the last may be cut short
    expected[found->first] = found->second;
  }
  return file;
}

std::string CountLine(std::size_t count, std::string_view what) {
  return count == 0 ? "" : "  " + std::to_string(count) + " " + std::string(what) + " found\n";
}

// The text of a run with failing calls: the modelled one but for at most one error line per
// failing call (the console's aside) that the model does not expect and the counts, or a beginning
// of it when the run ended early. Returns whether the WAV file's error was among the unexpected
// lines.
bool RequireFaultedText(const Expansion& run, const std::string& printed, std::size_t errors,
                        bool ended) {
  // A run cut short may show fewer error lines than the model does.
  const auto extra = [&](std::string_view line) {
    const std::size_t seen = CountOf(printed, line);
    const std::size_t modelled = CountOf(run.text, line);
    return seen > modelled ? seen - modelled : 0;
  };
  const std::size_t jpg_errors = extra(kJpgError);
  const std::size_t wav_errors = extra(kWavError);
  fuzz::Require(jpg_errors + wav_errors <= errors, "each failing call reports at most one error");
  const std::string kept = WithoutErrorsAndCounts(printed);
  const std::string modelled = WithoutErrorsAndCounts(run.text);
  fuzz::Require(ended ? modelled.starts_with(kept) : modelled == kept,
                "printed:\n" + printed + "\nmodelled:\n" + run.text);
  return wav_errors > 0;
}

// The numbers of sound blocks whose samples, one after another in the movie's order with some
// left out, make `data` exactly.
std::set<std::size_t> CountsThatMake(const std::vector<std::string>& pieces,
                                     std::string_view data) {
  // reach[offset]: how many pieces can make the first `offset` bytes.
  std::map<std::size_t, std::set<std::size_t>> reach = {{0, {0}}};
  for (const std::string& piece : pieces) {
    std::map<std::size_t, std::set<std::size_t>> next = reach;
    for (const auto& [offset, counts] : reach) {
      if (data.substr(offset).starts_with(piece)) {
        for (const std::size_t count : counts) next[offset + piece.size()].insert(count + 1);
      }
    }
    reach = std::move(next);
  }
  const auto whole = reach.find(data.size());
  return whole == reach.end() ? std::set<std::size_t>() : whole->second;
}

// How many sound blocks a run's summary counts.
std::size_t CountedSoundBlocks(const std::string& printed) {
  const std::size_t at = printed.rfind(" audio frame(s) found\n");
  if (at == printed.npos) return 0;
  const std::size_t start = printed.rfind(' ', at - 1) + 1;
  return std::stoul(printed.substr(start, at - start));
}

// The WAV file left behind by a run that ends normally under a fault: a valid WAV (its header's
// sizes match its length) of whole sound blocks in their order, exactly the blocks its summary
// counts. A failed write into the header may leave its sizes as they were; after a failed resize
// (which cuts away the samples of a block that counts not) the samples are not checked.
void RequireWholeWav(const Expansion& run, const testkit::Entry& wav, const std::string& printed,
                     bool header_failed, bool resize_failed) {
  fuzz::Require(
      wav.kind == testkit::Entry::Kind::kFile && wav.bytes.size() >= testkit::kWavHeaderSize,
      "the WAV file is a file with a whole header, not " + std::to_string(wav.bytes.size()) +
          " bytes, after:\n" + printed);
  const std::string_view data = std::string_view(wav.bytes).substr(testkit::kWavHeaderSize);
  // Only a failed write into the header itself may leave sizes that do not match.
  fuzz::Require(header_failed || wav.bytes.substr(0, testkit::kWavHeaderSize) ==
                                     fuzz::AsText(testkit::WavHeader(data.size())),
                "the WAV header's sizes match its length, " + std::to_string(data.size()) +
                    " bytes of samples, after:\n" + printed);
  const std::set<std::size_t> counts = CountsThatMake(run.sound_pieces, data);
  if (resize_failed) return;
  fuzz::Require(!counts.empty(),
                "the WAV file holds whole sound blocks in their order, after:\n" + printed);
  std::string made;
  for (const std::size_t count : counts) made += " " + std::to_string(count);
  fuzz::Require(counts.contains(CountedSoundBlocks(printed)),
                "the WAV file holds the sound blocks the summary counts (its " +
                    std::to_string(data.size()) + " bytes of samples make" + made + " of them):\n" +
                    printed);
}

// Whether a write to standard error failed in the last run.
bool ErrorStreamFailed() {
  const auto fired = platform::memory::FiredFaults();
  return std::any_of(fired.begin(), fired.end(), [](const auto& fault) {
    return fault.call == platform::memory::Call::kError && fault.error != 0;
  });
}

// What ended a run: the line after "Morlap: " on standard error, or nothing when the run went
// to its end; `ended` says whether it ended early, which a failed write of that line leaves the
// only sign of.
struct RunEnd {
  std::string failure;
  bool ended = false;
};

// The text, the files and the exit of a run with failing calls, against the model.
void RequireFaultedRun(const Expansion& run,
                       const std::vector<platform::memory::FiredFault>& faults, const RunEnd& end) {
  using platform::memory::Call;
  const std::string printed = platform::memory::ConsoleText();
  const std::string& failure = end.failure;
  const bool ended = end.ended;
  // Where the line that says why could not be written, nothing says which failure it was.
  const bool failure_unknown = ended && failure.empty();
  bool console = false;
  bool opened = true;
  bool failure_line = false;
  bool removal = false;
  std::size_t errors = 0;
  for (const platform::memory::FiredFault& fault : faults) {
    console = console || fault.call == Call::kConsole;
    removal = removal || fault.call == Call::kRemove;
    // A failed removal shows no error of its own.
    errors += fault.call == Call::kConsole || fault.call == Call::kRemove ? 0 : 1;
    opened = opened && !(fault.call == Call::kOpen && printed == "M.ROQ not accessible\n");
    failure_line = failure_line || fuzz::IsFailureLine(failure, fault.error);
  }
  fuzz::Require(!ended || console || failure_line || failure_unknown,
                "the run ends with the failure line of its error: " + failure);
  testkit::Tree actual = fuzz::MemorySnapshot("/s");
  Expansion untouched;  // the movie and the obstacles alone
  untouched.obstacles = run.obstacles;
  untouched.movie = run.movie;
  testkit::Tree expected = ExpectedTree(untouched);
  if (opened) RequireFaultedText(run, printed, errors, ended);
  const std::size_t frames = RequireFramesInOrder(run, expected, actual, ended);
  if (removal) {
    // Undoing a frame written ahead of a failure removes it; where that fails, the frame stays
    // (whole, or as far as it was written), past the ones the run kept.
    for (const auto& named : actual) {
      const std::string& name = named.first;
      const testkit::Entry& entry = named.second;
      const bool frame_name = name.starts_with("here/M#") && name.ends_with(".jpg");
      const bool begun_image =
          entry.kind == testkit::Entry::Kind::kFile &&
          std::any_of(run.images.begin(), run.images.end(),
                      [&](const std::string& image) { return image.starts_with(entry.bytes); });
      if (frame_name && begun_image && !expected.contains(name)) expected[name] = entry;
    }
  }
  if (!ended && opened) {
    fuzz::Require(printed.ends_with(CountLine(frames, "video frame(s)") +
                                    CountLine(CountedSoundBlocks(printed), "audio frame(s)")),
                  "the counts match the files:\n" + printed);
  }
  // A run that ends on a failure leaves its WAV file as the failure found it (its header's sizes
  // may be those of its start).
  const auto wav = actual.find("here/M.wav");
  if ((run.obstacles & kFolderAtSound) == 0 && wav != actual.end()) {
    // The header's sizes are those of the file's length, which a failed size leaves unknown.
    const bool header_failed = std::any_of(faults.begin(), faults.end(), [](const auto& fault) {
      return fault.fault.at.name == "M.wav" &&
             ((fault.call == Call::kWrite && fault.offset < testkit::kWavHeaderSize) ||
              fault.call == Call::kSize);
    });
    // A failed resize of the sound file (undoing a block, cutting back a failed one, cutting
    // it at the end) may leave samples that no block counts: the file is then only checked to be
    // a WAV of whole blocks.
    const bool resize_failed = std::any_of(faults.begin(), faults.end(), [](const auto& fault) {
      return fault.call == Call::kResize && fault.fault.at.name == "M.wav";
    });
    const bool stale = (run.obstacles & kFileAtSound) != 0 && wav->second.bytes == kStale;
    if (!ended && !stale) {
      RequireWholeWav(run, wav->second, printed, header_failed, resize_failed);
    }
    expected[wav->first] = wav->second;
  }
  fuzz::RequireSameTree(expected, actual);
}

// Takes the fault script out of the input when byte 0 asks for one.
std::vector<platform::memory::Fault> SplitFaults(std::string& input) {
  if (input.size() < 2 || (static_cast<std::uint8_t>(input[0]) & 0x08u) == 0) return {};
  return fuzz::TakeFaults(input, 2);
}

// Takes the schedule out of the input when byte 0 asks for one.
fuzz::Schedule SplitSchedule(std::string& input) {
  if (input.size() < 4 || (static_cast<std::uint8_t>(input[0]) & 0x80u) == 0) return {};
  const fuzz::Schedule schedule = fuzz::ScheduleFromBytes(static_cast<std::uint8_t>(input[1]),
                                                          static_cast<std::uint8_t>(input[2]),
                                                          static_cast<std::uint8_t>(input[3]));
  input.erase(1, 3);
  return schedule;
}

// Runs Morlap on the movie as the program does: status 0 and nothing on standard error, or 1
// and the one line that says why.
RunEnd RunOnHost() {
  platform::Console console;
  const std::string_view argument = "M.ROQ";
  const int status = morlap::RunReportingFailure(std::span(&argument, 1), console);
  const std::string errors = platform::memory::ErrorStreamText();
  fuzz::Require(status == 0 || status == 1, "the status is 0 or 1, not " + std::to_string(status));
  fuzz::Require((status == 1) == !errors.empty() || ErrorStreamFailed(),
                "status " + std::to_string(status) + " with this on standard error: " + errors);
  constexpr std::string_view kPrefix = "Morlap: ";
  fuzz::Require(errors.empty() || errors.starts_with(kPrefix) || ErrorStreamFailed(),
                "standard error names the program: " + errors);
  return {errors.starts_with(kPrefix) ? errors.substr(kPrefix.size()) : std::string(), status == 1};
}

// One run of the movie on `schedule`, held against the model.
void RunAndCheck(std::string_view movie, unsigned obstacles,
                 const std::vector<platform::memory::Fault>& faults,
                 const fuzz::Schedule& schedule) {
  // The outputs go beside the movie; the folder above it must stay as it is.
  SetUp(movie, obstacles);
  fuzz::UseSchedule(schedule);
  platform::memory::SetFaults(faults);
  const RunEnd end = RunOnHost();

  std::optional<Expansion> made;
  const Expansion& expected = ModelOf(movie, obstacles, made);
  // A run that ends on a failure may leave its outputs to the destructors.
  if (!end.ended) fuzz::RequireEveryFileClosed();
  const auto fired = platform::memory::FiredFaults();
  const platform::memory::FiredFault* error = fuzz::FiredError(fired);
  if (error != nullptr) {
    RequireFaultedRun(expected, fuzz::ShownErrors(fired), end);
    // An error that reached the serial run must show: the run ends on its failure, or the next
    // line after the fault reports it. (A concurrent run may rightly make a failed step again,
    // serially, where a fault once injected no longer fires.)
    if (schedule.processors == 1 && !end.ended && fuzz::ShownErrors(fired).size() == 1 &&
        error->call != platform::memory::Call::kConsole && fuzz::MustShow(*error)) {
      const std::string printed = platform::memory::ConsoleText();
      // A block's lines are written once its preparation is done, and a new WAV file is created
      // in its preparation: the warning on the block's header may come between the failed call
      // and the line that reports it.
      std::size_t line_start = error->console_before;
      std::size_t line_end = printed.find('\n', line_start);
      if (line_end != printed.npos &&
          printed.compare(line_start, kUnexpectedId.size(), kUnexpectedId) == 0) {
        line_start = line_end + 1;
        line_end = printed.find('\n', line_start);
      }
      const std::string line = line_end == printed.npos
                                   ? std::string()
                                   : printed.substr(line_start, line_end + 1 - line_start);
      // A file standing at a frame's name is only read to compare it with the frame: a failed
      // size or read of it is absorbed, the frame then being written anew (and held to the
      // model as any frame).
      const std::string& name = error->fault.at.name;
      const bool compared = (error->call == platform::memory::Call::kSize ||
                             error->call == platform::memory::Call::kRead) &&
                            name.ends_with(".jpg");
      fuzz::Require(compared || line.find("Error writing") != line.npos ||
                        line.ends_with(" not accessible\n"),
                    "the run went on as if nothing had happened after " +
                        fuzz::Describe(error->fault) + ": its next line is " + line);
    }
  } else {
    // No fault, or only a short transfer: exactly the modelled run.
    const std::string printed = platform::memory::ConsoleText();
    fuzz::Require(!end.ended, "the run ends normally, not with: " + end.failure);
    fuzz::Require(printed == expected.text,
                  "printed:\n" + printed + "\nexpected:\n" + expected.text);
    fuzz::RequireSameTree(ExpectedTree(expected), fuzz::MemorySnapshot("/s"));
  }
  // Nothing of the run outlives it, or libFuzzer would take the host's tree for a leak.
  fuzz::ResetHostAfterRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input = fuzz::AsText({data, size});
  const std::vector<platform::memory::Fault> faults = SplitFaults(input);
  const fuzz::Schedule schedule = SplitSchedule(input);
  unsigned obstacles = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]) & kObstacles;
  // One entry to a name: a folder or a hard link there leaves no room for an earlier file.
  if ((obstacles & kFolderAtSound) != 0) obstacles &= ~kFileAtSound;
  if ((obstacles & kFrameZeroIsMovie) != 0) obstacles &= ~kFileAtFrameZero;
  if ((obstacles & kFolderAtFrameOne) != 0) obstacles &= ~kLinkAtFrameOne;
  const std::string_view movie = std::string_view(input).substr(input.empty() ? 0 : 1);
  // Without a fault the model is exact, so a concurrent run held against it is held against
  // the serial run; under a fault the serial run is made as well, for the errors that must show.
  const bool concurrent = schedule.processors > 1;
  if (!concurrent || !faults.empty()) RunAndCheck(movie, obstacles, faults, {});
  if (concurrent) RunAndCheck(movie, obstacles, faults, schedule);
  return 0;
}
