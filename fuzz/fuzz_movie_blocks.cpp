// Fuzz target for the movie block stream with its image and sound steps. The whole run goes
// through RunMorlap on one movie in a scratch folder; what it prints and every file it leaves
// there are held against a model of the block walk kept here, with a decoder of its own for the
// square-law sound: frames byte for byte, the WAV file sample for sample with its two size fields
// matching its length, the counts in the summary matching the files, the movie unchanged.
//
// Input: byte 0 sets obstacles (bit 0: a folder where frame 0001 must go; bit 1: a folder where
// the sound file must go; bit 2: frame 0000's name already a hard link to the movie); the rest
// is the movie file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expander/morlap.h"
#include "fuzz/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kFolderAtFrameOne = 1;
constexpr unsigned kFolderAtSound = 2;
constexpr unsigned kFrameZeroIsMovie = 4;
constexpr std::size_t kHeaderBytes = 8;

// What the model expects of one movie.
struct Expansion {
  unsigned obstacles = 0;
  std::string_view movie;
  std::string text;                 // the console text
  std::vector<std::string> frames;  // frame n holds frames[n]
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

void PutSample(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

// Each byte is a signed square step: b below 0x80 adds b * b, from 0x80 on it subtracts
// (b - 0x80) squared; samples wrap to 16 bits.
int Step(int predictor, std::uint8_t b) {
  const int step = b < 0x80 ? b * b : -((b - 0x80) * (b - 0x80));
  return (predictor + step) & 0xFFFF;
}

void DecodeSound(Expansion& run, std::uint8_t kind, unsigned argument, std::string_view payload) {
  if (kind == 0x20) {
    int p = static_cast<int>(argument ^ 0x8000);
    for (const char b : payload) {
      p = Step(p, static_cast<std::uint8_t>(b));
      PutSample(run.samples, p);
      PutSample(run.samples, p);
    }
    return;
  }
  int left = static_cast<int>((argument & 0xFF00) ^ 0x8000);
  int right = static_cast<int>(((argument & 0xFF) << 8) ^ 0x8000);
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
    left = Step(left, static_cast<std::uint8_t>(payload[i]));
    right = Step(right, static_cast<std::uint8_t>(payload[i + 1]));
    PutSample(run.samples, left);
    PutSample(run.samples, right);
  }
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
  const std::uint32_t size = fuzz::U32At(movie, at + 2);
  const unsigned argument = static_cast<std::uint8_t>(movie[at + 6]) |
                            unsigned{static_cast<std::uint8_t>(movie[at + 7])} << 8;
  at += kHeaderBytes;
  if (id_high != 0x10)
    run.text += "Warning: Unexpected ID value of " + std::to_string(id_high) + "\n";
  const std::string_view payload = movie.substr(at, size);
  const bool cut = payload.size() < size;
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
  std::string wav(
      "RIFF\0\0\0\0WAVEfmt "
      "\x10\0\0\0\x01\0\x02\0\x22\x56\0\0\x88\x58\x01\0\x04\0\x10\0data\0\0\0\0",
      44);
  wav += samples;
  fuzz::PutU32(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
  fuzz::PutU32(wav, 40, static_cast<std::uint32_t>(samples.size()));
  return wav;
}

fuzz::Tree ExpectedTree(const Expansion& run) {
  fuzz::Tree tree = {{"here", fuzz::Folder()}, {"here/M.ROQ", fuzz::File(std::string(run.movie))}};
  if ((run.obstacles & kFolderAtFrameOne) != 0) tree["here/M#0001.jpg"] = fuzz::Folder();
  if ((run.obstacles & kFolderAtSound) != 0) tree["here/M.wav"] = fuzz::Folder();
  if ((run.obstacles & kFrameZeroIsMovie) != 0) tree["here/M#0000.jpg"] = tree["here/M.ROQ"];
  for (std::size_t i = 0; i < run.frames.size(); ++i) {
    tree["here/" + FrameName(i)] = fuzz::File(run.frames[i]);
  }
  if (run.sound_open) tree["here/M.wav"] = fuzz::File(WavFile(run.samples));
  return tree;
}

void SetUp(const fs::path& here, std::string_view movie, unsigned obstacles) {
  fs::create_directories(here);
  fuzz::WriteBytes(here / "M.ROQ", movie);
  if ((obstacles & kFolderAtFrameOne) != 0) fs::create_directory(here / "M#0001.jpg");
  if ((obstacles & kFolderAtSound) != 0) fs::create_directory(here / "M.wav");
  if ((obstacles & kFrameZeroIsMovie) != 0)
    fs::create_hard_link(here / "M.ROQ", here / "M#0000.jpg");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzz::AsText({data, size});
  const unsigned obstacles = input.empty() ? 0 : static_cast<std::uint8_t>(input[0]) & 0x07u;
  const std::string_view movie = std::string_view(input).substr(input.empty() ? 0 : 1);
  // The outputs go beside the movie; the folder above it must stay as it is.
  const fs::path scratch = fuzz::FreshScratch("movie-blocks");
  SetUp(scratch / "here", movie, obstacles);
  std::string printed;
  platform::Console console{&printed};
  const std::string_view argument = "M.ROQ";
  int status = -1;
  {
    const fuzz::RunIn run_in(scratch / "here");
    status = morlap::RunMorlap(std::span(&argument, 1), console);
  }

  const Expansion expected = ModelRun(movie, obstacles);
  fuzz::Require(status == 0, "the exit status is 0");
  fuzz::Require(printed == expected.text, "printed:\n" + printed + "\nexpected:\n" + expected.text);
  fuzz::RequireSameTree(ExpectedTree(expected), fuzz::Snapshot(scratch));
  return 0;
}
