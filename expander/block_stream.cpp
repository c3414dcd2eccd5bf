// The walk over a movie's blocks and the dispatch on their kind byte.
#include "expander/block_stream.h"

#include <array>
#include <string_view>

#include "expander/block_header.h"
#include "expander/frame_queue.h"
#include "expander/image_frames.h"
#include "expander/sound.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace morlap {
namespace {

constexpr std::string_view kUnexpectedId = "Warning: Unexpected ID value of ";
constexpr std::string_view kMisplacedStart =
    "  Error: Start block in unexpected location, aborting";
constexpr std::string_view kCutShort = "  Warning: block cut short by end of file";

enum class Walk { kGoOn, kStop };

std::string HexByte(std::uint8_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

void WarnUnsupported(const BlockHeader& header, MovieState& state) {
  Say(state, "  Warning: Unsupported block type 0x" + HexByte(header.kind) + ", skipping " +
                 std::to_string(header.size) + " bytes");
}

// Hands one block to its step. Kind 0x30 has no payload to skip: its size field means nothing,
// and the next header starts right after it.
Walk Dispatch(MovieState& state, const BlockHeader& header) {
  switch (header.kind) {
    case kImageBlock:
      WriteImageBlock(state, header);
      break;
    case kMonoSoundBlock:
      DecodeMonoBlock(state, header);
      break;
    case kStereoSoundBlock:
      DecodeStereoBlock(state, header);
      break;
    case kHeaderOnlyBlock:
      break;
    case kStartBlock:
      Say(state, kMisplacedStart);
      return Walk::kStop;
    default:
      // A skip past the end of the file is no error: the next header read finds nothing.
      WarnUnsupported(header, state);
      platform::Skip(state.movie_file, header.size);
      break;
  }
  return Walk::kGoOn;
}

// Reads and handles the next block; kStop at the end of the file, at a misplaced start block and
// when the file ends inside a header or a payload.
Walk ExpandBlock(MovieState& state) {
  std::array<std::uint8_t, kBlockHeaderBytes> bytes{};
  const std::size_t got = platform::Read(state.movie_file, bytes);
  if (got == 0) return Walk::kStop;
  if (got < bytes.size()) {
    Say(state, kCutShort);
    return Walk::kStop;
  }
  const BlockHeader header = ParseBlockHeader(bytes);
  if (header.id_high != kWellFormedIdHigh) {
    Say(state, std::string(kUnexpectedId) + std::to_string(header.id_high));
  }
  const Walk walk = Dispatch(state, header);
  if (state.cut_short) {
    Say(state, kCutShort);
    return Walk::kStop;
  }
  return walk;
}

// One block while frames are written alongside: anything that fails in it is a failure event,
// which sends the expansion back to where the failure's effects begin.
Walk ExpandBlockAlongside(MovieState& state) {
  state.block_start = TakeCheckpoint(state);
  Walk walk = Walk::kGoOn;
  try {
    walk = ExpandBlock(state);
  } catch (const platform::ConsoleFailure&) {
    throw;
  } catch (const std::exception&) {
    state.failure_event = true;
  }
  if (!state.failure_event) KeepBounded(state);
  if (!state.failure_event) return walk;
  RewindToFailure(state);
  return Walk::kGoOn;
}

void PrintSummary(MovieState& state) {
  if (state.frame_counter > 0) {
    platform::WriteLine(state.console,
                        "  " + std::to_string(state.frame_counter) + " video frame(s) found");
  }
  if (state.sound_block_counter > 0) {
    platform::WriteLine(state.console,
                        "  " + std::to_string(state.sound_block_counter) + " audio frame(s) found");
  }
}

}  // namespace

void ExpandMovie(const std::string& path, MovieFile& movie_file, platform::Console& console,
                 FrameWriters* writers) {
  MovieState state(path, movie_file, console);
  platform::FileIdentity movie;
  if (platform::Identify(movie_file, movie)) state.inputs.push_back(movie);
  state.writers = writers;
  // A stop request ends the movie between two blocks, once every frame begun is written: no
  // frame is left cut short, and the sound file gets its sizes; the summary is not printed.
  bool stopped = false;
  for (;;) {
    stopped = platform::StopRequested();
    Walk walk = Walk::kStop;
    if (!stopped) {
      walk = state.writers != nullptr ? ExpandBlockAlongside(state) : ExpandBlock(state);
    }
    if (walk == Walk::kGoOn) continue;
    if (Settle(state, true)) break;
    RewindToFailure(state);
  }
  state.writers = nullptr;  // all reported: the closing lines go straight out
  if (state.sound_file.file.is_open()) FinishSoundFile(state);
  if (!stopped) PrintSummary(state);
}

}  // namespace morlap
