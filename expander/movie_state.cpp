// The movie's reading, its buffers and its arena.
#include "expander/movie_state.h"

#include <algorithm>
#include <new>
#include <utility>

#include "expander/block_header.h"
#include "expander/output_names.h"
#include "expander/sound_decoder.h"
#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace morlap {
namespace {

// The arena: with workers, room for a few megabytes of payloads in flight; alone, for one.
constexpr std::size_t kArenaBytesAlongside = std::size_t{4} << 20;
// A queued payload of the largest size must fit an empty arena, or ArenaRoom would refuse it even
// at the front: 1 MiB against 4 MiB here.
static_assert(kLargestQueuedPayload <= kArenaBytesAlongside);

}  // namespace

// The buffers start unset (every use writes before it reads): zeroing them would cost more than
// expanding a short movie, and untouched pages never need memory (platform blocks,
// platform/blocks.h).
StreamBuffers::StreamBuffers(bool alongside)
    : piece_bytes(platform::TakeBlock(kPieceBytes)),
      wav_buffer(platform::TakeBlock(kPieceBytes * kMonoOutputPerByte)),
      piece(piece_bytes.get(), kPieceBytes),
      wav_bytes(wav_buffer.get(), kPieceBytes * kMonoOutputPerByte) {
  if (alongside) {
    // Failing to get the large arena is no error: the empty catch falls through to the one-payload
    // arena with roomy still false, and ExpandMatches then starts no workers.
    try {
      arena = platform::TakeBlock(kArenaBytesAlongside);
      arena_bytes = kArenaBytesAlongside;
      roomy = true;
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  arena = platform::TakeBlock(kLargestQueuedPayload);
  arena_bytes = kLargestQueuedPayload;
}

void StreamBuffers::Alone() {
  if (!roomy) return;
  // The large block goes back before the small one is taken, so the two are never held together.
  // Pointers from ArenaRoom do not survive this call.
  arena.reset();
  roomy = false;
  arena = platform::TakeBlock(kLargestQueuedPayload);
  arena_bytes = kLargestQueuedPayload;
}

MovieExpansion::MovieExpansion(std::string movie_path, MovieFile& movie, platform::Console& output,
                               StreamBuffers& buffers)
    : path(std::move(movie_path)), movie_file(movie), console(output), stream(buffers) {}

std::size_t ReadMovie(MovieExpansion& expansion, std::span<std::uint8_t> buffer) {
  const std::size_t got = platform::Read(expansion.movie_file, buffer);
  expansion.state.position += got;
  return got;
}

std::span<const std::uint8_t> NextPayloadPiece(MovieExpansion& expansion, BlockJob& job,
                                               std::uint32_t& remaining) {
  // A payload of 600 KiB comes as pieces of 256, 256 and 88 KiB. Each piece lies in the same
  // shared buffer, so the next call overwrites it.
  const std::size_t wanted = std::min<std::size_t>(remaining, expansion.stream.piece.size());
  const std::span<std::uint8_t> buffer = expansion.stream.piece.first(wanted);
  const std::size_t got = ReadMovie(expansion, buffer);
  if (got < wanted) {
    job.cut_short = true;
    // Zero ends the caller's loop, which would otherwise keep asking for bytes the movie does not
    // have.
    remaining = 0;
  } else {
    remaining -= static_cast<std::uint32_t>(got);
  }
  return buffer.first(got);
}

// `size` is this function's own copy, counted down by reference in NextPayloadPiece until the
// payload or the movie ends.
void DropPayload(MovieExpansion& expansion, BlockJob& job, std::uint32_t size) {
  while (size > 0) NextPayloadPiece(expansion, job, size);
}

std::uint8_t* ArenaRoom(MovieExpansion& expansion, std::size_t size, ordered::Turn turn) {
  // At the front every payload before is written: the ring starts again.
  if (turn == ordered::Turn::kFront) expansion.arena_head = 0;
  // A payload is never split or wrapped: with 3.5 MiB of 4 in use, one of 1 MiB gets null and
  // leaves the head where it was.
  if (expansion.arena_head + size > expansion.stream.arena_bytes) return nullptr;
  std::uint8_t* const room = expansion.stream.arena.get() + expansion.arena_head;
  expansion.arena_head += size;
  return room;
}

const BaseName& MovieBaseName(MovieExpansion& expansion) {
  if (!expansion.base_name) expansion.base_name = MakeBaseName(expansion.path);
  return *expansion.base_name;
}

bool IsMovieToCome(const MovieExpansion& expansion, const std::string& path) {
  // The later matches are bare names without their folder, so the path is cut to its last
  // component before comparing.
  std::size_t name_start = path.size();
  while (name_start > 0 && !platform::IsDirectoryPrefixEnd(path[name_start - 1])) --name_start;
  const std::string_view name = std::string_view(path).substr(name_start);
  const auto named = [name](const std::string& match) {
    return platform::EqualsIgnoringCase(match, name);
  };
  if (std::none_of(expansion.later_matches.begin(), expansion.later_matches.end(), named)) {
    return false;
  }
  platform::File file;
  if (platform::OpenForReading(path, platform::Sharing::kReadersOnly, file) !=
      platform::OpenStatus::kOpened) {
    return true;
  }
  // Stays true when HasStartBlock throws, so an unreadable file is kept rather than replaced.
  bool movie = true;
  try {
    movie = HasStartBlock(file);
  } catch (const platform::IoFailure&) {  // NOLINT(bugprone-empty-catch): counts as a movie
  }
  // Closed before answering, since OpenSoundFile may go on to open the same file for overwriting
  // and this handle keeps writers out.
  platform::TryClose(file);
  return movie;
}

}  // namespace morlap
