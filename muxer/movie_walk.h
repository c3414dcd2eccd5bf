// The blocks of a movie as the muxer reads them: the same headers (expander/block_header.h), the
// same ends and warnings as the expander's walk, and the same count of sound samples as its WAV
// file, read at explicit offsets so that the scan, the look-ahead of the frame timing and the
// writing pass (muxer/mux_movie.h) can each walk from where they need.
#pragma once

#include <cstdint>
#include <optional>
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

// The block whose header stands at `at` in a movie of `movie_size` bytes. A read error throws
// platform::IoFailure.
MovieBlock ReadBlock(platform::File& movie, std::uint64_t movie_size, std::uint64_t at);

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
