// The blocks of a movie as the muxer reads them: the same headers (expander/block_header.h), the
// same ends and warnings as the expander's walk, and the same count of sound samples as its WAV
// file, read at explicit offsets so that the scan, the look-ahead of the frame timing and the
// writing pass (muxer/mux_movie.h) can each walk from where they need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "expander/block_header.h"
#include "platform/file.h"

namespace morlap_mkv {

struct MovieBlock {
  enum class End { kNone, kEndOfFile, kHeaderCut, kMisplacedStart };
  End end = End::kNone;  // kNone: `header` is a block
  morlap::BlockHeader header;
  std::uint64_t at = 0;  // of the header
  std::uint64_t payload_at = 0;
  std::uint64_t held = 0;  // of the payload's size, what the movie holds
  std::uint64_t next = 0;  // where the next header stands
  bool cut_short = false;  // the movie ends inside the payload
};

// A movie read through a window of its bytes: a read that falls inside the window costs no
// system call, one that does not fills the window from where it starts. The headers of a movie
// are 8 bytes each, and a read per header (or per small sound piece) costs more than the bytes
// it reads; the window is the same size for any movie, whatever its size fields say.
struct MovieReader {
  MovieReader(platform::File& movie_file, std::size_t window_bytes);
  platform::File& movie;
  std::uint64_t size = 0;  // of the movie when the reader was made
  std::size_t window = 0;
  // How much a refill reads, at most `window`: a pass that reads payloads past the window sets it
  // to what the block at hand needs, so that the window does not read ahead what is read anyway.
  std::size_t refill = 0;
  std::unique_ptr<std::uint8_t[]> bytes;  // `window` bytes
  std::uint64_t window_at = 0;            // the movie offset of bytes[0]
  std::size_t held = 0;                   // the bytes of the window that hold the movie's
};

// The window a walk over the headers alone reads through (the scan, the frame timing's
// look-ahead): a header and what stands close after it, since a larger read copies bytes that no
// one looks at where the blocks are far apart. The writing pass reads what follows a payload in
// pieces of a header window, and every byte through a window of kPassWindowBytes at most.
constexpr std::size_t kHeaderWalkBytes = 512;
constexpr std::size_t kHeaderWindowBytes = std::size_t{4} * 1024;
constexpr std::size_t kPassWindowBytes = std::size_t{1} << 20;

// The movie's bytes from `at`: `want` of them (at most the window), fewer only where the movie
// ends. A read error throws platform::IoFailure.
std::span<const std::uint8_t> ReadRange(MovieReader& reader, std::uint64_t at, std::size_t want);

// What the window holds of the movie from `at`, at most `want` bytes; empty where it holds none.
std::span<const std::uint8_t> WindowPart(const MovieReader& reader, std::uint64_t at,
                                         std::size_t want);

// The window takes `bytes`, the movie's from `at`, read by the caller along with a payload read
// past the window (at most `window` of them): the headers after that payload then cost no read.
void TakeWindow(MovieReader& reader, std::uint64_t at, std::span<const std::uint8_t> bytes);

// The block whose header stands at `at`. A read error throws platform::IoFailure.
MovieBlock ReadBlock(MovieReader& reader, std::uint64_t at);

// The warning the block gives, if any, in the muxer's words; and the line of an end that is one.
std::optional<std::string> IdWarning(const MovieBlock& block);
std::optional<std::string> KindWarning(const MovieBlock& block);
std::optional<std::string> EndWarning(const MovieBlock& block);

bool IsSound(const MovieBlock& block);
bool IsImage(const MovieBlock& block);

// The stereo samples a sound block adds after `samples_before`: one per mono byte, one per
// stereo pair of what the movie holds; 0 for a block that would take the samples past what the
// expander's WAV file can state, which it leaves out.
std::uint64_t SoundSamples(const MovieBlock& block, std::uint64_t samples_before);

}  // namespace morlap_mkv
