// Per-movie state and the bounded reading of payloads.
#include "expander/movie_state.h"

#include <algorithm>
#include <utility>

#include "expander/output_names.h"
#include "expander/sound_decoder.h"

namespace morlap {

MovieState::MovieState(std::string movie_path, MovieFile& movie, platform::Console& output)
    : path(std::move(movie_path)),
      movie_file(movie),
      console(output),
      piece_bytes(std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes)),
      wav_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes * kMonoOutputPerByte)),
      piece(piece_bytes.get(), kPieceBytes),
      wav_bytes(wav_buffer.get(), kPieceBytes * kMonoOutputPerByte) {}

std::span<const std::uint8_t> NextPayloadPiece(MovieState& state, std::uint32_t& remaining) {
  const std::size_t wanted = std::min<std::size_t>(remaining, state.piece.size());
  const std::span<std::uint8_t> buffer = state.piece.first(wanted);
  const std::size_t got = platform::Read(state.movie_file, buffer);
  if (got < wanted) {
    state.cut_short = true;
    remaining = 0;
  } else {
    remaining -= static_cast<std::uint32_t>(got);
  }
  return buffer.first(got);
}

void DropPayload(MovieState& state, std::uint32_t size) {
  while (size > 0) NextPayloadPiece(state, size);
}

const BaseName& MovieBaseName(MovieState& state) {
  if (!state.base_name) state.base_name = MakeBaseName(state.path);
  return *state.base_name;
}

}  // namespace morlap
