// Fuzz target for the movie block stream with its image and sound steps. The whole run goes
// through RunMorlap on one movie in a scratch folder; what it prints and every file it leaves
// there are held against a model of the block walk kept here, with the test kit's reference
// decoder for the square-law sound and its WAV header: frames byte for byte, the WAV file sample
// for sample with its two size fields matching its length, the counts in the summary matching the
// files, the movie unchanged.
//
// Input: byte 0 sets obstacles (bit 0: a folder where frame 0001 must go; bit 1: a folder where
// the sound file must go; bit 2: frame 0000's name already a hard link to the movie); the rest
// is the movie file. With bit 3 of byte 0, a fault script follows it (fuzz::TakeFaults); with
// bit 7, the next three bytes are a schedule
// (fuzz::ScheduleFromBytes): the run is made serially, then again on that many processors, and the
// two must agree. Both are taken out before the rest is read.
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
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
constexpr std::size_t kHeaderBytes = testkit::kBlockHeaderSize;

// What the model expects of one movie.
struct Expansion {
  unsigned obstacles = 0;
  std::string_view movie;
  std::string text;                 // the console text
  std::vector<std::string> frames;  // frame n holds frames[n]
  std::vector<std::string> images;  // every image payload, written or not
  bool sound_open = false;
  std::string samples;  // WAV sample bytes after the header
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
  return !(number == 0 && (run.obstacles & kFrameZeroIsMovie) != 0);
}

void DecodeSound(Expansion& run, std::uint8_t kind, unsigned argument, std::string_view payload) {
  testkit::SoundModel model = testkit::StartSound(kind, static_cast<std::uint16_t>(argument));
  std::vector<std::uint8_t> samples;
  testkit::DecodeInto(model, fuzz::BytesOf(payload), samples);
  run.samples += fuzz::AsText(samples);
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

// The WAV file: the fixed 44-byte header, its sizes set from the length, then the samples.
std::string WavFile(const std::string& samples) {
  return fuzz::AsText(testkit::WavHeader(samples.size())) + samples;
}

testkit::Tree ExpectedTree(const Expansion& run) {
  testkit::Tree tree = {{"here", testkit::Folder()},
                        {"here/M.ROQ", testkit::File(std::string(run.movie))}};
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
  if ((obstacles & kFolderAtFrameOne) != 0) memory::AddFolder("/s/here/M#0001.jpg");
  if ((obstacles & kFolderAtSound) != 0) memory::AddFolder("/s/here/M.wav");
  if ((obstacles & kFrameZeroIsMovie) != 0)
    memory::AddHardLink("/s/here/M.ROQ", "/s/here/M#0000.jpg");
  memory::SetCurrentFolder("/s/here");
}

constexpr std::string_view kJpgError = "  Error writing JPG file\n";
constexpr std::string_view kWavError = "  Error writing WAV file\n";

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

// The frame files left behind hold image payloads of the movie in their order (a frame whose
// file could not be made leaves the next one its number); the last may be cut short when the run
// ended inside it. Returns how many there are.
std::size_t RequireFramesInOrder(const Expansion& run, testkit::Tree& expected,
                                 const testkit::Tree& actual, bool may_cut) {
  if ((run.obstacles & kFrameZeroIsMovie) != 0) return 0;
  std::size_t image = 0;
  std::size_t file = 0;
  for (;; ++file, ++image) {
    const auto found = actual.find("here/" + FrameName(file));
    if (found == actual.end() || found->second.kind != testkit::Entry::Kind::kFile) break;
    const std::string& bytes = found->second.bytes;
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

// The text of a run with one failing call: the modelled one but for at most one error line the
// model does not expect and the counts, or a beginning of it when the run ended early. Returns
// whether the WAV file's error was among the unexpected lines.
bool RequireFaultedText(const Expansion& run, const std::string& printed,
                        const platform::memory::FiredFault& fault, bool ended) {
  // A run cut short may show fewer error lines than the model does.
  const auto extra = [&](std::string_view line) {
    const std::size_t seen = CountOf(printed, line);
    const std::size_t modelled = CountOf(run.text, line);
    return seen > modelled ? seen - modelled : 0;
  };
  const std::size_t jpg_errors = extra(kJpgError);
  const std::size_t wav_errors = extra(kWavError);
  const bool console = fault.call == platform::memory::Call::kConsole;
  fuzz::Require(jpg_errors + wav_errors <= (console ? 0u : 1u),
                "one failing call reports at most one error");
  const std::string kept = WithoutErrorsAndCounts(printed);
  const std::string modelled = WithoutErrorsAndCounts(run.text);
  fuzz::Require(ended ? modelled.starts_with(kept) : modelled == kept,
                "printed:\n" + printed + "\nmodelled:\n" + run.text);
  return wav_errors > 0;
}

// The text, the files and the exit of a run with one failing call, against the model.
void RequireFaultedRun(const Expansion& run, const platform::memory::FiredFault& fault,
                       const std::string& failure) {
  using platform::memory::Call;
  const std::string printed = platform::memory::ConsoleText();
  const bool ended = !failure.empty();
  fuzz::Require(!ended || fault.call == Call::kConsole || fuzz::IsFailureLine(failure, fault.error),
                "the run ends with the failure line of its error: " + failure);
  testkit::Tree actual = fuzz::MemorySnapshot("/s");
  Expansion untouched;  // the movie and the obstacles alone
  untouched.obstacles = run.obstacles;
  untouched.movie = run.movie;
  testkit::Tree expected = ExpectedTree(untouched);
  const bool not_opened = fault.call == Call::kOpen && printed == "M.ROQ not accessible\n";
  const bool wav_failed = !not_opened && RequireFaultedText(run, printed, fault, ended);
  const std::size_t frames = RequireFramesInOrder(run, expected, actual, ended);
  if ((ended || wav_failed) && (run.obstacles & kFolderAtSound) == 0) {
    expected.erase("here/M.wav");
    actual.erase("here/M.wav");
  } else if (!ended && !wav_failed && !not_opened) {
    fuzz::Require(printed.ends_with(CountLine(frames, "video frame(s)") +
                                    CountLine(run.sound_blocks, "audio frame(s)")),
                  "the counts match the files:\n" + printed);
    if (run.sound_open) expected["here/M.wav"] = testkit::File(WavFile(run.samples));
  }
  fuzz::RequireSameTree(expected, actual);
}

// Takes the fault script out of the input when byte 0 asks for one.
std::vector<platform::memory::Fault> SplitFaults(std::string& input) {
  if (input.size() < 2 || (static_cast<std::uint8_t>(input[0]) & 0x08u) == 0) return {};
  return fuzz::TakeFaults(input, 1);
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

// Runs Morlap on the movie; the failure that ended the run as a line, or nothing.
std::string RunOnHost() {
  platform::Console console;
  const std::string_view argument = "M.ROQ";
  try {
    // Its status is 0 whatever happens; what the run did shows in its text and its files.
    static_cast<void>(morlap::RunMorlap(std::span(&argument, 1), console));
  } catch (const std::exception& escaped) {
    return std::string(escaped.what()) + "\n";
  }
  return {};
}

// What a run showed: its text, the tree it left, the failure that ended it.
struct Observed {
  std::string printed;
  testkit::Tree tree;
  std::string failure;
  bool faulted = false;  // an injected error took effect
};

// One run of the movie on `schedule`, held against the model.
Observed RunAndCheck(std::string_view movie, unsigned obstacles,
                     const std::vector<platform::memory::Fault>& faults,
                     const fuzz::Schedule& schedule) {
  // The outputs go beside the movie; the folder above it must stay as it is.
  SetUp(movie, obstacles);
  fuzz::UseSchedule(schedule);
  platform::memory::SetFaults(faults);
  const std::string failure = RunOnHost();

  const Expansion expected = ModelRun(movie, obstacles);
  // A run that ends on a failure may leave its outputs to the destructors.
  if (failure.empty()) fuzz::RequireEveryFileClosed();
  const auto fired = platform::memory::FiredFaults();
  const platform::memory::FiredFault* error = fuzz::FiredError(fired);
  if (error != nullptr) {
    RequireFaultedRun(expected, *error, failure);
    // An error that reached the serial run must show: the run ends on its failure, or the next
    // line after the fault reports it. (A concurrent run may rightly make a failed step again,
    // serially, where a fault once injected no longer fires.)
    if (schedule.processors == 1 && failure.empty() &&
        error->call != platform::memory::Call::kConsole) {
      const std::string printed = platform::memory::ConsoleText();
      const std::size_t end = printed.find('\n', error->console_before);
      const std::string line =
          end == printed.npos
              ? std::string()
              : printed.substr(error->console_before, end + 1 - error->console_before);
      fuzz::Require(line.find("Error writing") != line.npos || line.ends_with(" not accessible\n"),
                    "the run went on as if nothing had happened after " +
                        fuzz::Describe(error->fault) + ": its next line is " + line);
    }
  } else {
    // No fault, or only a short transfer: exactly the modelled run.
    const std::string printed = platform::memory::ConsoleText();
    fuzz::Require(failure.empty(), "the run ends normally, not with: " + failure);
    fuzz::Require(printed == expected.text,
                  "printed:\n" + printed + "\nexpected:\n" + expected.text);
    fuzz::RequireSameTree(ExpectedTree(expected), fuzz::MemorySnapshot("/s"));
  }
  Observed observed{platform::memory::ConsoleText(), fuzz::MemorySnapshot("/s"), failure,
                    error != nullptr};
  // Nothing of the run outlives it, or libFuzzer would take the host's tree for a leak.
  platform::memory::Reset();
  return observed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input = fuzz::AsText({data, size});
  const std::vector<platform::memory::Fault> faults = SplitFaults(input);
  const fuzz::Schedule schedule = SplitSchedule(input);
  const unsigned obstacles = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]) & 0x07u;
  const std::string_view movie = std::string_view(input).substr(input.empty() ? 0 : 1);
  const Observed serial = RunAndCheck(movie, obstacles, faults, {});
  if (schedule.processors > 1) {
    const Observed concurrent = RunAndCheck(movie, obstacles, faults, schedule);
    // A fault names the same call on both runs, but the two make different calls (a worker's
    // read is not the main thread's), so under a fault each run answers to the model alone.
    if (!serial.faulted && !concurrent.faulted) {
      fuzz::Require(concurrent.printed == serial.printed && concurrent.failure == serial.failure,
                    "on " + std::to_string(schedule.processors) + " processors the run printed:\n" +
                        concurrent.printed + concurrent.failure + "\nserially:\n" + serial.printed +
                        serial.failure);
      fuzz::RequireSameTree(serial.tree, concurrent.tree);
    }
  }
  return 0;
}
