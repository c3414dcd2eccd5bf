// What one movie's expansion works on: the movie file being read, where its blocks stand, its
// sound output, and the jobs its blocks become in the ordered run (platform/ordered_run.h): the
// main thread reads each block and takes every decision; a frame's file, or a sound block's
// samples in the WAV file, are written ahead, on a worker while there are workers, and the
// block's lines and counts are committed in block order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "expander/output_names.h"
#include "expander/sound_decoder.h"
#include "ordered/ordered_run.h"
#include "platform/blocks.h"
#include "platform/console.h"
#include "platform/file.h"

namespace morlap {

// The movie being expanded, open for reading while one match is handled.
using MovieFile = platform::File;
// Sound blocks decoded into the movie's sound file.
using SoundBlockCounter = std::uint32_t;

// A payload is read this much at a time where it is streamed, whatever its size field says, so
// that memory stays small for any movie and a size field larger than the file allocates nothing.
constexpr std::size_t kPieceBytes = std::size_t{256} * 1024;
// Payloads of at most this size are read whole into the arena and written ahead; larger ones
// are streamed on the main thread, piece by piece, once every block before them is committed.
constexpr std::uint32_t kLargestQueuedPayload = std::uint32_t{1} << 20;

// Everything the preparation of a block changes; copied whole before every block, so that going
// back to any block is one assignment.
struct MovieProgress {
  std::uint64_t position = 0;  // of the next block's header in the movie
  FrameCounter frames = 0;
  SoundBlockCounter sound_blocks = 0;
  bool wav_open = false;
  std::uint64_t wav_end = 0;  // the sound file's length once every block so far is written
  // The length of an earlier file written over, while nothing has cut it: the serial run's file
  // is this long at least, its earlier bytes standing past the samples so far.
  std::uint64_t wav_earlier_length = 0;
  bool ended = false;  // no block follows: the end, a misplaced start block, a cut
};

// Where a frame's job stands when its ahead part ends early.
enum class FrameStage { kCreate, kReplace, kWrite, kNotCreated };

// A frame block's output: its file, which the ahead part creates new, or compares when the name
// is taken (or, for a payload larger than the arena, which the main thread streams).
struct FrameJob {
  std::string path;
  platform::File file;
  FrameStage stage = FrameStage::kCreate;
  const std::vector<platform::FileIdentity>* inputs = nullptr;  // the movie: never replaced
  bool created_new = false;                                     // removing the frame undoes it
  bool create_failed = false;  // serially: "Error writing JPG file", the number kept
};

// A sound block's output: its samples go to `file` at `offset`, which no other job writes (or,
// appended on the main thread, at the end of the samples so far).
struct SoundJob {
  platform::File* file = nullptr;
  std::uint64_t offset = 0;
  bool stereo = false;  // the payload's bytes alternate between the left and right channels
  Predictors predictors;
  bool write_failed = false;  // serially: "Error writing WAV file", the block not counted
  std::uint64_t written = 0;  // of its samples, before a write failed
};

// One block on its way. Until handed over only the main thread touches it; then the worker owns
// it until it is done (ordered/ordered_run.h).
struct BlockJob {
  ordered::Said said;      // lines before its effects: warnings
  bool begun = false;      // its header has been read
  bool cut_short = false;  // the movie ended inside it: said once its effects are in place
  const std::uint8_t* bytes = nullptr;  // the payload, in the arena
  std::size_t size = 0;
  // What the block writes, by its type: nothing, a frame, or a sound block's samples.
  std::variant<std::monostate, FrameJob, SoundJob> output;
};

// A worker's buffers: sound samples decoded a slice at a time, and a taken frame's bytes; both
// made with it, before the first job.
struct WriterScratch {
  static constexpr std::size_t kSoundSlice = std::size_t{64} * 1024;
  static constexpr std::size_t kSampleBytes = kSoundSlice * kMonoOutputPerByte;
  static constexpr std::size_t kCompareBytes = std::size_t{64} * 1024;
  ordered::ScratchBuffer samples{kSampleBytes};
  ordered::ScratchBuffer existing{kCompareBytes};
};

// The buffers of a run, made once for every movie and before the workers start, so that where
// memory is short it is the workers that give way: the streamed payloads' and the arena, which
// holds the payloads of the blocks in flight one after the other round a ring, so that no frame
// costs an allocation or fresh pages. With workers the arena takes a few megabytes, so that they
// rarely wait for the ring; alone, or where that much cannot be had, one payload.
struct StreamBuffers {
  explicit StreamBuffers(bool alongside = false);
  // Gives the large arena back for the serial run's one payload, once no worker could start: the
  // run then holds what the serial run holds.
  void Alone();
  platform::Block piece_bytes;
  platform::Block wav_buffer;
  std::span<std::uint8_t> piece;      // kPieceBytes
  std::span<std::uint8_t> wav_bytes;  // one piece decoded as WAV sample data
  platform::Block arena;
  std::size_t arena_bytes = 0;
  bool roomy = false;  // the arena is the large one: workers may start
};

// The movie's WAV output: closed when a movie starts, opened by its first sound block.
struct SoundFile {
  platform::File file;
  bool created_new = false;  // it did not exist before: removing it undoes it
};

// One movie's expansion, as an ordered run's program.
struct MovieExpansion {
  using Job = BlockJob;
  using State = MovieProgress;
  using Scratch = WriterScratch;

  MovieExpansion(std::string movie_path, MovieFile& movie, platform::Console& output,
                 StreamBuffers& buffers);

  std::string path;  // as printed in the "Expanding" line
  MovieFile& movie_file;
  platform::Console& console;
  StreamBuffers& stream;
  State state;
  SoundFile sound_file;
  std::optional<BaseName> base_name;           // made when the first output is named
  std::vector<platform::FileIdentity> inputs;  // the movie: no output ever replaces it
  // The names of the pattern's matches after this movie, in its folder, where its outputs go too:
  // those that are movies are expanded later in the run, and no output replaces them before
  // (IsMovieToCome).
  std::span<const std::string> later_matches;
  // Where the next payload goes in the arena, which is used again from its start once every
  // block before is committed.
  std::size_t arena_head = 0;
};

// Reads into `buffer` from the movie's position, until it is full or the movie ends; the
// position moves on by what was read. A read error throws platform::IoFailure.
std::size_t ReadMovie(MovieExpansion& expansion, std::span<std::uint8_t> buffer);

// The next piece of a payload of which `remaining` bytes are still unread: at most kPieceBytes.
// When the file ends first, the piece holds what was there, `remaining` drops to 0 and the job
// is marked cut short.
std::span<const std::uint8_t> NextPayloadPiece(MovieExpansion& expansion, BlockJob& job,
                                               std::uint32_t& remaining);

// Reads past a payload whose bytes have nowhere to go, noticing the end of the file as above.
void DropPayload(MovieExpansion& expansion, BlockJob& job, std::uint32_t size);

// Room for a payload of `size` bytes in the arena, or null when the ring is full while blocks
// before it are in flight (the block is then prepared again at the front, where the ring starts
// again).
std::uint8_t* ArenaRoom(MovieExpansion& expansion, std::size_t size, ordered::Turn turn);

// Whether the file at `path`, where an output would replace what stands, is a movie the run has
// yet to expand: a later match of the pattern that begins with a start block. The file is read
// only when `path`'s name is a later match's (letters in either case, as the pattern matched). A
// file there that cannot be read cannot be told from such a movie, and counts as one.
bool IsMovieToCome(const MovieExpansion& expansion, const std::string& path);

// The movie's BaseName, made on first use.
const BaseName& MovieBaseName(MovieExpansion& expansion);

}  // namespace morlap
