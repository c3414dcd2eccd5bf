// The ordering rules of the concurrent expansion; the header says what they guarantee.
#include "expander/frame_queue.h"

#include <utility>

#include "expander/output_names.h"
#include "platform/failure.h"

namespace morlap {
namespace {

// Bounds of what waits at once: payload bytes (the arena), and frames (each may hold a file).
constexpr std::size_t kArenaBytes = std::size_t{4} << 20;
constexpr std::size_t kTicketsInFlight = 48;
static_assert(kLargestQueuedPayload <= kArenaBytes);

std::size_t TicketsPending(const MovieState& state) {
  std::size_t frames = 0;
  for (const Pending& entry : state.pending) frames += entry.ticket != nullptr ? 1u : 0u;
  return frames;
}

std::uint64_t SoundSize(const MovieState& state) {
  return state.sound_file.file.is_open() ? state.wav_end : 0;
}

void WaitForAll(MovieState& state) {
  for (const Pending& entry : state.pending) {
    if (entry.ticket != nullptr) WaitFor(*state.writers, *entry.ticket);
  }
}

// Waits for the earliest ticket in `pending`; what stops the front is that ticket, or a line of
// its block waiting for it.
void WaitForFirstTicket(MovieState& state) {
  for (const Pending& entry : state.pending) {
    if (entry.ticket != nullptr) {
      WaitFor(*state.writers, *entry.ticket);
      return;
    }
  }
}

// Brings the sound file back to where it stood: cut back to `size` if it was open then, else
// gone again (a new one removed, an existing one left emptied, as it would be emptied anew).
void RestoreSound(MovieState& state, bool was_open, std::uint64_t size) {
  SoundFile& sound = state.sound_file;
  if (was_open) {
    platform::TryResize(sound.file, size);
    platform::Seek(sound.file, size);
    state.wav_end = size;
    return;
  }
  if (!sound.file.is_open()) return;
  platform::TryClose(sound.file);
  if (sound.created_new) platform::RemoveFile(SoundFileName(MovieBaseName(state)));
  sound.created_new = false;
}

// Removes the new frames from entry `first` on.
void RemoveFramesFrom(MovieState& state, std::size_t first) {
  for (std::size_t i = first; i < state.pending.size(); ++i) {
    const OutputTicket* ticket = state.pending[i].ticket.get();
    if (ticket != nullptr && ticket->created_new) platform::RemoveFile(ticket->path);
  }
}

// The console failed on the front line: what came after it is undone, then the failure goes on.
[[noreturn]] void AbandonAfterFront(MovieState& state) {
  WaitForAll(state);
  RemoveFramesFrom(state, 0);
  const Pending& front = state.pending.front();
  RestoreSound(state, front.wav_open, front.wav_size);
  state.pending.clear();
  throw;
}

void PrintFront(MovieState& state) {
  Pending& front = state.pending.front();
  if (front.ticket == nullptr) {
    try {
      platform::WriteLine(state.console, front.line);
    } catch (const platform::ConsoleFailure&) {
      AbandonAfterFront(state);
    }
  }
  state.pending.pop_front();
}

// A line at the front may be printed once no failure could still send the expansion back to its
// block: the block is finished (below `before_block`) and its frame, if one follows the line,
// is written.
bool LinePrintable(MovieState& state, std::uint64_t before_block) {
  const Pending& front = state.pending.front();
  if (front.block >= before_block) return false;
  for (std::size_t i = 1; i < state.pending.size() && state.pending[i].block == front.block; ++i) {
    const OutputTicket* ticket = state.pending[i].ticket.get();
    if (ticket != nullptr && (!IsDone(*state.writers, *ticket) || ticket->failed)) return false;
  }
  return true;
}

// The checkpoint to go back to: before the first failed frame, or before the current block.
Checkpoint RewindPoint(const MovieState& state) {
  for (const Pending& entry : state.pending) {
    if (entry.ticket != nullptr && entry.ticket->failed) return entry.ticket->before;
  }
  return state.block_start;
}

}  // namespace

void Say(MovieState& state, std::string_view text) {
  if (state.writers == nullptr) {
    platform::WriteLine(state.console, text);
    return;
  }
  Pending entry;
  entry.block = state.block_start.block;
  entry.line = text;
  entry.wav_open = state.sound_file.file.is_open();
  entry.wav_size = SoundSize(state);
  state.pending.push_back(std::move(entry));
}

Checkpoint TakeCheckpoint(MovieState& state) {
  Checkpoint checkpoint;
  checkpoint.block = state.block_start.block + 1;
  checkpoint.movie_position = platform::Position(state.movie_file);
  checkpoint.frames = state.frame_counter;
  checkpoint.sound_blocks = state.sound_block_counter;
  checkpoint.wav_open = state.sound_file.file.is_open();
  checkpoint.wav_size = SoundSize(state);
  return checkpoint;
}

std::uint8_t* ArenaRoom(MovieState& state, std::size_t size) {
  if (!state.frame_arena) state.frame_arena.reset(new std::uint8_t[kArenaBytes]);
  if (state.arena_head + size > kArenaBytes) {
    // Round again from the start once every payload there is written.
    if (!Settle(state)) return nullptr;
    state.arena_head = 0;
  }
  std::uint8_t* room = state.frame_arena.get() + state.arena_head;
  state.arena_head += size;
  return room;
}

void QueueTicket(MovieState& state, std::unique_ptr<OutputTicket> ticket) {
  Pending entry;
  entry.block = state.block_start.block;
  entry.ticket = std::move(ticket);
  state.pending.push_back(std::move(entry));
  HandOver(*state.writers, *state.pending.back().ticket);
}

bool TicketsInFlight(const MovieState& state) { return TicketsPending(state) > 0; }

void PrintReady(MovieState& state, std::uint64_t before_block) {
  while (!state.pending.empty()) {
    const Pending& front = state.pending.front();
    if (front.ticket == nullptr && !LinePrintable(state, before_block)) return;
    if (front.ticket != nullptr && !IsDone(*state.writers, *front.ticket)) return;
    if (front.ticket != nullptr && front.ticket->failed) {
      state.failure_event = true;
      return;
    }
    PrintFront(state);
  }
}

void KeepBounded(MovieState& state) {
  for (;;) {
    PrintReady(state, state.block_start.block + 1);
    if (state.failure_event || state.pending.empty() || TicketsPending(state) <= kTicketsInFlight) {
      return;
    }
    WaitForFirstTicket(state);
  }
}

bool Settle(MovieState& state, bool block_finished) {
  if (state.writers == nullptr) return true;
  WaitForAll(state);
  for (const Pending& entry : state.pending) {
    if (entry.ticket != nullptr && entry.ticket->failed) state.failure_event = true;
  }
  if (!state.failure_event) PrintReady(state, state.block_start.block + (block_finished ? 1 : 0));
  return !state.failure_event;
}

void RewindToFailure(MovieState& state) {
  WaitForAll(state);
  const Checkpoint point = RewindPoint(state);
  // What came before the point was all fine: report it.
  while (!state.pending.empty() && state.pending.front().block < point.block) PrintFront(state);
  RemoveFramesFrom(state, 0);
  state.pending.clear();
  state.arena_head = 0;
  RestoreSound(state, point.wav_open, point.wav_size);
  state.frame_counter = point.frames;
  state.sound_block_counter = point.sound_blocks;
  state.cut_short = false;
  state.failure_event = false;
  state.block_start = point;
  platform::Seek(state.movie_file, point.movie_position);
  state.writers = nullptr;
}

}  // namespace morlap
