// The concurrent expansion of one movie: frames are written, and sound blocks decoded into the
// WAV, on a few threads while this thread reads the blocks and says the warnings. What the serial
// expansion would show follows from five rules:
//   - a line is printed only once its block is finished and every ticket up to its block is
//     written, so lines come in block order and never ahead of anything that could still fail;
//   - a frame is only ever created new (by its writer); a frame whose name is taken fails, and
//     the sound file whose name is taken waits until everything before it is reported, since
//     emptying an existing file cannot be undone;
//   - a sound block's samples go where the serial expansion would append them: this thread
//     works out the place from the sizes before it, and the block counts at once;
//   - anything that fails while tickets are in flight (a frame's write, a create, a sound write,
//     a read) counts as a failure event: everything from the earliest block it may concern is
//     undone (new frames removed, the sound file cut back or removed, counters and the movie's
//     read position restored) and the rest of the movie is expanded serially, meeting the state
//     the serial expansion would meet;
//   - a console that fails on a line leaves the frames before it and the sound as it stood then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "expander/movie_state.h"

namespace morlap {

// Says `text` as one line: at once when nothing waits, else once the frames before it are done.
void Say(MovieState& state, std::string_view text);

// Where the expansion stands before the next block.
Checkpoint TakeCheckpoint(MovieState& state);

// Payloads of at most this size go to the writers; larger ones are written on this thread, piece
// by piece, once everything before them is done.
constexpr std::uint32_t kLargestQueuedPayload = std::uint32_t{1} << 20;

// Room for a payload in the frame arena, once the payloads there before are written when the
// ring must start again; null after a failure event.
std::uint8_t* ArenaRoom(MovieState& state, std::size_t size);

// Hands over a ticket whose payload is read.
void QueueTicket(MovieState& state, std::unique_ptr<OutputTicket> ticket);

// Prints what is ready at the front, lines only of blocks before `before_block`; a failed frame
// there marks a failure event.
void PrintReady(MovieState& state, std::uint64_t before_block);

// True while tickets handed over are not yet reported: a failure now may owe itself to them.
bool TicketsInFlight(const MovieState& state);

// Prints what is ready and waits while too much is in flight.
void KeepBounded(MovieState& state);

// Waits for every frame in flight and prints what may be printed: everything, once the current
// block is finished (`block_finished`), else what comes before it. False after a failure event.
bool Settle(MovieState& state, bool block_finished = false);

// After a failure event: undoes everything from the earliest block concerned and turns the rest
// of the movie serial.
void RewindToFailure(MovieState& state);

}  // namespace morlap
