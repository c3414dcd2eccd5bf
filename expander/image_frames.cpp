// Frame files: written here, or queued for the frame writers.
#include "expander/image_frames.h"

#include <memory>

#include "expander/frame_queue.h"
#include "expander/output_names.h"

namespace morlap {
namespace {

constexpr std::string_view kJpgError = "  Error writing JPG file";

// The movie itself is never replaced: an output that would be it counts as not creatable.
bool CreateFrameFile(const MovieState& state, const std::string& name, platform::File& frame) {
  return platform::CreateOrReplace(name, frame, state.inputs);
}

// Reads the payload into the frame arena and hands the frame to a writer. A movie ending inside
// the payload leaves what is there, written and counted as serially.
void QueueImageBlock(MovieState& state, const BlockHeader& header) {
  std::uint8_t* const room = ArenaRoom(state, header.size);
  if (room == nullptr) {
    DropPayload(state, header.size);  // undone with the failure event anyway
    return;
  }
  auto ticket = std::make_unique<OutputTicket>();
  ticket->path = FrameFileName(MovieBaseName(state), state.frame_counter);
  ticket->before = state.block_start;
  ticket->bytes = room;
  ticket->size = platform::Read(state.movie_file, {room, header.size});
  if (ticket->size < header.size) state.cut_short = true;
  ++state.frame_counter;
  QueueTicket(state, std::move(ticket));
}

}  // namespace

void WriteImageBlock(MovieState& state, const BlockHeader& header) {
  if (state.writers != nullptr && header.size <= kLargestQueuedPayload) {
    QueueImageBlock(state, header);
    return;
  }
  if (!Settle(state)) {
    DropPayload(state, header.size);  // undone with the failure event anyway
    return;
  }
  const std::string name = FrameFileName(MovieBaseName(state), state.frame_counter);
  platform::File frame;
  if (!CreateFrameFile(state, name, frame)) {
    Say(state, kJpgError);
    DropPayload(state, header.size);
    return;
  }
  // A payload cut short by the end of the movie is written as far as it goes, and counts.
  for (std::uint32_t remaining = header.size; remaining > 0;) {
    const std::span<const std::uint8_t> piece = NextPayloadPiece(state, remaining);
    if (!piece.empty()) platform::Write(frame, piece);
  }
  platform::Close(frame);
  ++state.frame_counter;
}

}  // namespace morlap
