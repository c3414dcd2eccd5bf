// What one movie's expansion works on: the movie file being read, its counters and its sound
// output, and the reading of a block's payload in bounded pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "expander/frame_writers.h"
#include "expander/output_names.h"
#include "platform/console.h"
#include "platform/file.h"

namespace morlap {

// The movie being expanded, open for reading while one match is handled.
using MovieFile = platform::File;
// Sound blocks decoded into the movie's sound file.
using SoundBlockCounter = std::uint32_t;

// A payload is read this much at a time, whatever its size field says, so that memory stays
// small for any movie and a size field larger than the file allocates nothing.
constexpr std::size_t kPieceBytes = std::size_t{256} * 1024;

// The movie's WAV output: closed when a movie starts, opened by its first sound block.
// Open exactly while `file` is.
struct SoundFile {
  platform::File file;
  bool created_new = false;  // it did not exist before: removing it undoes it
};

// A line or a frame of the concurrent expansion not yet reported, in block order. A line also
// keeps where the sound file stood when it was said, so that a console failing on it can leave
// the sound file as the serial expansion would have.
struct Pending {
  std::uint64_t block = 0;
  std::unique_ptr<OutputTicket> ticket;  // an output, or else a line
  std::string line;
  bool wav_open = false;
  std::uint64_t wav_size = 0;
};

struct MovieState {
  MovieState(std::string movie_path, MovieFile& movie, platform::Console& output);

  std::string path;  // as printed in the "Expanding" line
  MovieFile& movie_file;
  platform::Console& console;
  FrameCounter frame_counter = 0;
  SoundBlockCounter sound_block_counter = 0;
  SoundFile sound_file;
  std::optional<BaseName> base_name;  // made when the first output is named
  bool cut_short = false;             // the end of the file came inside a payload
  // Both buffers start unset (every use writes before it reads): zeroing them would cost more
  // than expanding a short movie, and untouched pages never need memory.
  std::unique_ptr<std::uint8_t[]> piece_bytes;
  std::unique_ptr<std::uint8_t[]> wav_buffer;
  std::span<std::uint8_t> piece;               // kPieceBytes, reused by every block
  std::span<std::uint8_t> wav_bytes;           // one piece decoded as WAV sample data, reused
  std::vector<platform::FileIdentity> inputs;  // the movie: no output ever replaces it

  // The concurrent expansion; `writers` is null while frames are written on this thread.
  FrameWriters* writers = nullptr;
  std::deque<Pending> pending;  // what waits for tickets before it
  // Where the next sound block's samples go in the sound file, while it is open: its size once
  // every ticket handed over is written.
  std::uint64_t wav_end = 0;
  Checkpoint block_start;  // before the block being handled
  // The payloads of the tickets in `pending`, one after the other round a ring, allocated once so
  // that no frame costs an allocation or fresh pages; freed in the order `pending` is reported.
  std::unique_ptr<std::uint8_t[]> frame_arena;
  std::size_t arena_head = 0;  // where the next payload goes
  bool failure_event = false;  // something failed while frames were in flight
};

// The next piece of a payload of which `remaining` bytes are still unread: at most kPieceBytes.
// When the file ends first, the piece holds what was there, `remaining` drops to 0 and
// `cut_short` is set. A read error throws platform::IoFailure.
std::span<const std::uint8_t> NextPayloadPiece(MovieState& state, std::uint32_t& remaining);

// Reads past a payload whose bytes have nowhere to go, noticing the end of the file as above.
void DropPayload(MovieState& state, std::uint32_t size);

// The movie's BaseName, made on first use.
const BaseName& MovieBaseName(MovieState& state);

}  // namespace morlap
