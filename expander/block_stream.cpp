// The walk over a movie's blocks: each header read and handed to its step by kind, and the steps
// of a block's job.
#include "expander/block_stream.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include "expander/block_header.h"
#include "expander/image_frames.h"
#include "expander/output_names.h"
#include "expander/sound.h"
#include "platform/failure.h"

namespace morlap {
namespace {

using ordered::Next;
using ordered::Turn;

constexpr std::string_view kUnexpectedId = "Warning: Unexpected ID value of ";
constexpr std::string_view kMisplacedStart =
    "  Error: Start block in unexpected location, aborting";
constexpr std::string_view kCutShort = "  Warning: block cut short by end of file";
constexpr std::string_view kJpgError = "  Error writing JPG file";

// Tickets in flight at once: each may hold a file on its worker, and its payload in the arena.
constexpr std::size_t kTicketsInFlight = 48;

std::string HexByte(std::uint8_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

// Hands one block to its step. Kind 0x30 has no payload to skip: its size field means nothing,
// and the next header starts right after it.
Next Dispatch(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header, Turn turn) {
  switch (header.kind) {
    case kImageBlock:
      return PrepareImageBlock(expansion, job, header, turn);
    case kMonoSoundBlock:
      return PrepareSoundBlock(expansion, job, header, Channels::kMono, turn);
    case kStereoSoundBlock:
      return PrepareSoundBlock(expansion, job, header, Channels::kStereo, turn);
    case kHeaderOnlyBlock:
      return Next::kCommit;
    case kStartBlock:
      ordered::Say(job.said, std::string(kMisplacedStart));
      expansion.state.ended = true;
      return Next::kCommit;
    default:
      // A skip past the end of the file is no error: the next header read finds nothing.
      ordered::Say(job.said, "  Warning: Unsupported block type 0x" + HexByte(header.kind) +
                                 ", skipping " + std::to_string(header.size) + " bytes");
      platform::Skip(expansion.movie_file, header.size);
      expansion.state.position += header.size;
      return Next::kCommit;
  }
}

void PrintSummary(MovieExpansion& expansion) {
  if (expansion.state.frames > 0) {
    platform::WriteLine(expansion.console,
                        "  " + std::to_string(expansion.state.frames) + " video frame(s) found");
  }
  if (expansion.state.sound_blocks > 0) {
    platform::WriteLine(expansion.console, "  " + std::to_string(expansion.state.sound_blocks) +
                                               " audio frame(s) found");
  }
}

}  // namespace

// Reads the next header and prepares its block; a block prepared again at the front goes on
// where its ahead part stopped.
Next Prepare(MovieExpansion& expansion, BlockJob& job, Turn turn) {
  if (job.begun) return ReplaceFrame(expansion, job);
  job.begun = true;
  if (expansion.state.ended) return Next::kEnd;
  std::array<std::uint8_t, kBlockHeaderBytes> bytes{};
  const std::size_t got = ReadMovie(expansion, bytes);
  if (got == 0) return Next::kEnd;
  if (got < bytes.size()) {
    job.cut_short = true;
    expansion.state.ended = true;
    return Next::kCommit;
  }
  const BlockHeader header = ParseBlockHeader(bytes);
  if (header.id_high != kWellFormedIdHigh) {
    ordered::Say(job.said, std::string(kUnexpectedId) + std::to_string(header.id_high));
  }
  const Next next = Dispatch(expansion, job, header, turn);
  if (job.cut_short) expansion.state.ended = true;
  return next;
}

ordered::Ahead RunAhead(BlockJob& job, WriterScratch& scratch,
                        const std::atomic<bool>& /*cancel*/) {
  if (std::holds_alternative<FrameJob>(job.output)) return WriteFrame(job, scratch);
  if (std::holds_alternative<SoundJob>(job.output)) return WriteSound(job, scratch);
  return ordered::Ahead::kDone;
}

// Only a serial run commits a block whose write failed (alongside others that is a failure
// event), so that no block after it is prepared yet: a frame that was not created gives its
// number to the next image, and a sound block that was not written counts not.
void Conclude(MovieExpansion& expansion, BlockJob& job) {
  const FrameJob* const frame = std::get_if<FrameJob>(&job.output);
  if (frame != nullptr && frame->create_failed) {
    --expansion.state.frames;
    platform::WriteLine(expansion.console, kJpgError);
  }
  const SoundJob* const sound = std::get_if<SoundJob>(&job.output);
  if (sound != nullptr && sound->write_failed) {
    // The block counts not, so none of its samples may stay: the file is cut back to where the
    // block began, and the next samples go there. Where even that fails, they go where the file
    // ends, a new file's end being what the failed write left; in a file written over, and where
    // the end cannot be told, right after the samples the block did write.
    --expansion.state.sound_blocks;
    std::uint64_t size = 0;
    if (platform::TryResize(expansion.sound_file.file, sound->offset)) {
      expansion.state.wav_end = sound->offset;
      expansion.state.wav_earlier_length = 0;
    } else {
      expansion.state.wav_end =
          expansion.sound_file.created_new && platform::TrySize(expansion.sound_file.file, size)
              ? size
              : sound->offset + sound->written;
    }
    platform::WriteLine(expansion.console, kWavError);
  }
  if (job.cut_short) platform::WriteLine(expansion.console, kCutShort);
}

// A new frame goes again; a sound block's samples go with the file cut back by Restore.
void Undo(MovieExpansion& /*expansion*/, BlockJob& job, ordered::Undoing /*undoing*/) {
  FrameJob* const frame = std::get_if<FrameJob>(&job.output);
  if (frame == nullptr) return;
  platform::TryClose(frame->file);
  if (frame->created_new) platform::RemoveFile(frame->path);
  frame->created_new = false;
}

// The movie read from the block's header again; the sound file cut back to the length it had
// then, or gone again if it was not open then (a new one removed, an existing one left as far as
// it was written over, as it is written over anew). An earlier file written over keeps its
// earlier length, as it has in the serial run: should the file-size signal end the run before
// the samples reach past it, the file is what the serial run leaves (the samples undone lay
// below the limit, and are written again). A new one is removed while it is still open: should
// the removal fail, it is left a WAV of no samples, whose sizes match its length as those of
// every sound file of a run that ends normally must (the run may not get to open it again).
// The sound file first: a failure to seek in the movie must not leave it holding undone samples
// (the end of the run cuts it to the samples, CutSoundFile).
void Restore(MovieExpansion& expansion, const MovieProgress& state) {
  SoundFile& sound = expansion.sound_file;
  if (state.wav_open) {
    platform::TryResize(sound.file, std::max(state.wav_end, state.wav_earlier_length));
  } else if (sound.file.is_open()) {
    if (sound.created_new && !platform::RemoveFile(SoundFileName(MovieBaseName(expansion)))) {
      EmptySoundFile(sound.file);
    }
    platform::TryClose(sound.file);
    sound.created_new = false;
  }
  platform::Seek(expansion.movie_file, state.position);
}

ordered::RunEnd ExpandBlocks(MovieExpansion& expansion, FrameWriters* writers) {
  ordered::RunBounds bounds;
  bounds.in_flight = kTicketsInFlight;
  ordered::RunEnd end = ordered::RunEnd::kCompleted;
  {
    ordered::OrderedRun<MovieExpansion> run(expansion, writers, bounds);
    try {
      end = run.Run();
    } catch (...) {
      CutSoundFile(expansion);
      throw;
    }
  }
  if (expansion.sound_file.file.is_open()) FinishSoundFile(expansion);
  return end;
}

void ExpandMovie(const std::string& path, MovieFile& movie_file, platform::Console& console,
                 StreamBuffers& buffers, FrameWriters* writers,
                 std::span<const std::string> later_matches) {
  MovieExpansion expansion(path, movie_file, console, buffers);
  expansion.inputs.push_back(platform::Identify(movie_file));
  expansion.later_matches = later_matches;
  expansion.state.position = platform::Position(movie_file);
  // A stop request ends the movie between two blocks, once every frame begun is written: no
  // frame is left cut short, and the sound file gets its sizes; the summary is not printed.
  if (ExpandBlocks(expansion, writers) == ordered::RunEnd::kCompleted) PrintSummary(expansion);
}

}  // namespace morlap
