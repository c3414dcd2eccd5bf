// Reading a movie's blocks at explicit offsets.
#include "muxer/movie_walk.h"

#include <algorithm>

#include "expander/sound.h"
#include "expander/sound_decoder.h"

namespace morlap_mkv {
namespace {

std::string HexByte(std::uint8_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  // The high four bits come first, so 0x3A gives "3A".
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

bool InWindow(const MovieReader& reader, std::uint64_t at) {
  // The first comparison guards the unsigned subtraction, which would wrap for an offset before
  // the window. An empty window, with `held` 0, contains no offset.
  return at >= reader.window_at && at - reader.window_at < reader.held;
}

// Fills the window from `at` with `refill` bytes, or `least` where that is more, no further than
// the movie's size.
void Fill(MovieReader& reader, std::uint64_t at, std::size_t least) {
  reader.window_at = at;
  // Emptied before the read, so that a read that throws does not leave old bytes standing under
  // the new offset.
  reader.held = 0;
  if (at >= reader.size) return;
  // The window's capacity has the last word, as `bytes` is no larger. With `refill` 512 and
  // `least` 8 this asks for 512, and the next line cuts that to 100 if only 100 bytes of the movie
  // are left.
  const std::size_t fill = std::min(std::max(reader.refill, least), reader.window);
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(fill, reader.size - at));
  reader.held = platform::ReadAtOrThrow(reader.movie, at, {reader.bytes.get(), want});
}

std::span<const std::uint8_t> FromWindow(const MovieReader& reader, std::uint64_t at,
                                         std::size_t want) {
  if (!InWindow(reader, at)) return {};
  const auto start = static_cast<std::size_t>(at - reader.window_at);
  // The span points into the reader's own buffer, so it holds good only until the next Fill or
  // TakeWindow overwrites it.
  return {reader.bytes.get() + start, std::min(want, reader.held - start)};
}

}  // namespace

// The size is taken once, and every later limit rests on it. The buffer starts uninitialized,
// which does no harm because `held` is 0 until something fills it.
MovieReader::MovieReader(platform::File& movie_file, std::size_t window_bytes)
    : movie(movie_file),
      size(platform::Size(movie_file)),
      window(window_bytes),
      refill(window_bytes),
      bytes(std::make_unique_for_overwrite<std::uint8_t[]>(window_bytes)) {}

std::span<const std::uint8_t> WindowPart(const MovieReader& reader, std::uint64_t at,
                                         std::size_t want) {
  return FromWindow(reader, at, want);
}

void TakeWindow(MovieReader& reader, std::uint64_t at, std::span<const std::uint8_t> bytes) {
  // Cut to the window first, so that the copy cannot run past the buffer; what is dropped is read
  // again when asked for.
  bytes = bytes.first(std::min(bytes.size(), reader.window));
  std::copy(bytes.begin(), bytes.end(), reader.bytes.get());
  reader.window_at = at;
  reader.held = bytes.size();
}

std::span<const std::uint8_t> ReadRange(MovieReader& reader, std::uint64_t at, std::size_t want) {
  want = std::min(want, reader.window);
  const std::span<const std::uint8_t> held = FromWindow(reader, at, want);
  // Short of `want` inside the window is the movie's end only where the window ends there too.
  if (held.size() == want || (!held.empty() && reader.window_at + reader.held >= reader.size)) {
    return held;
  }
  // Taken when `at` lies outside the window or the bytes wanted straddle its end. With 512 bytes
  // held from 0, a header at 508 finds only 4 of its 8 bytes, so the window is filled anew from
  // 508.
  Fill(reader, at, want);
  return FromWindow(reader, at, want);
}

MovieBlock ReadBlock(MovieReader& reader, std::uint64_t at) {
  MovieBlock block;
  block.at = at;
  const std::span<const std::uint8_t> got = ReadRange(reader, at, morlap::kBlockHeaderBytes);
  // Also the case when the block before was skipped to a place past the movie's end. In this and
  // the next two early returns `next` stays 0, so a walk must look at `end` before it follows
  // `next`.
  if (got.empty()) {
    block.end = MovieBlock::End::kEndOfFile;
    return block;
  }
  if (got.size() < morlap::kBlockHeaderBytes) {
    block.end = MovieBlock::End::kHeaderCut;
    return block;
  }
  block.header = morlap::ParseBlockHeader(got.first<morlap::kBlockHeaderBytes>());
  // A movie's own start block would end the walk here too, so a walk has to begin after it.
  if (block.header.kind == morlap::kStartBlock) {
    block.end = MovieBlock::End::kMisplacedStart;
    return block;
  }
  block.payload_at = at + morlap::kBlockHeaderBytes;
  const std::uint64_t movie_size = reader.size;
  // A header-only block has no payload whatever its size field says; a block of another kind is
  // skipped by its size, past the end of the movie too (the next read then finds nothing).
  if (block.header.kind == morlap::kHeaderOnlyBlock) {
    block.next = block.payload_at;
    return block;
  }
  const std::uint64_t left = movie_size > block.payload_at ? movie_size - block.payload_at : 0;
  block.next = block.payload_at + block.header.size;
  // Both tests need `end` to be kNone, as it still is here. A sound block of 1000 bytes with 600
  // left gets `held` 600 and `cut_short`, while `next` lies past the end, so the following read
  // gives kEndOfFile. Other kinds keep `held` 0 and are not marked as cut short.
  if (IsImage(block) || IsSound(block)) {
    block.held = std::min<std::uint64_t>(block.header.size, left);
    block.cut_short = block.held < block.header.size;
  }
  return block;
}

std::optional<std::string> IdWarning(const MovieBlock& block) {
  if (block.end != MovieBlock::End::kNone || block.header.id_high == morlap::kWellFormedIdHigh) {
    return std::nullopt;
  }
  return "warning: unexpected ID value of " + std::to_string(block.header.id_high);
}

std::optional<std::string> KindWarning(const MovieBlock& block) {
  if (block.end != MovieBlock::End::kNone || IsImage(block) || IsSound(block) ||
      block.header.kind == morlap::kHeaderOnlyBlock) {
    return std::nullopt;
  }
  return "warning: unsupported block type 0x" + HexByte(block.header.kind) + ", skipping " +
         std::to_string(block.header.size) + " bytes";
}

std::optional<std::string> EndWarning(const MovieBlock& block) {
  if (block.end == MovieBlock::End::kMisplacedStart) {
    return std::string("warning: start block in unexpected location, the movie ends there");
  }
  // A block with a cut payload still has `end` kNone and counts as an image or sound, so both
  // fields are tested. A movie that ends between blocks gives no warning.
  if (block.end == MovieBlock::End::kHeaderCut || block.cut_short) {
    return std::string("warning: block cut short by end of file");
  }
  return std::nullopt;
}

bool IsSound(const MovieBlock& block) {
  return block.end == MovieBlock::End::kNone && (block.header.kind == morlap::kMonoSoundBlock ||
                                                 block.header.kind == morlap::kStereoSoundBlock);
}

bool IsImage(const MovieBlock& block) {
  return block.end == MovieBlock::End::kNone && block.header.kind == morlap::kImageBlock;
}

std::uint64_t SoundSamples(const MovieBlock& block, std::uint64_t samples_before) {
  if (!IsSound(block)) return 0;
  // Counts what the movie holds, not what the header states. An odd last stereo byte is dropped: 7
  // bytes held give 3 samples.
  const std::uint64_t samples =
      block.header.kind == morlap::kMonoSoundBlock ? block.held : block.held / 2;
  // A mono byte becomes one stereo sample, so the output bytes per mono byte are also the bytes
  // per sample, for stereo blocks too. A block counts whole or not at all, and after one that does
  // not fit a smaller one still may.
  const std::uint64_t bytes_per_sample = morlap::kMonoOutputPerByte;
  return morlap::WavHasRoomFor(morlap::kWavHeaderBytes + samples_before * bytes_per_sample,
                               samples * bytes_per_sample)
             ? samples
             : 0;
}

}  // namespace morlap_mkv
