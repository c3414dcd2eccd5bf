// The threads that write a movie's outputs while the main thread goes on through its blocks: the
// frame files, and the sound blocks decoded into the WAV file. The main thread reads each payload
// and hands it over with where it goes; a worker creates, writes and closes a frame file, or
// decodes a sound payload and writes its samples at their place in the WAV file, and marks the
// ticket done. Nothing else is shared.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "expander/sound_decoder.h"
#include "platform/file.h"
#include "platform/threads.h"
#include "platform/work_queue.h"

namespace morlap {

// Where a movie's expansion stood before one of its blocks: enough to undo everything after it
// and walk on from there.
struct Checkpoint {
  std::uint64_t block = 0;           // blocks read before this one
  std::uint64_t movie_position = 0;  // of the block's header
  std::uint32_t frames = 0;          // FrameCounter
  std::uint32_t sound_blocks = 0;    // SoundBlockCounter
  bool wav_open = false;
  std::uint64_t wav_size = 0;
};

// What a ticket writes: a frame file, or a mono or stereo sound payload decoded into the WAV.
enum class TicketKind { kFrame, kMonoSound, kStereoSound };

// One output on its way. Until handed over only the main thread touches it; then the worker owns
// `frame`, `created_new` and `failed` until it sets `done` (a release store, read with acquire:
// the main thread polls it after every block without taking the mutex).
// A frame's worker creates the file, new only: a name already taken fails the ticket, and the
// main thread then goes back to the frame's block and handles it serially.
// A sound ticket's samples go to `sound` at `offset`, which the main thread worked out from the
// sizes of the sound blocks before it; no other thread touches that file until the ticket is done.
struct OutputTicket {
  TicketKind kind = TicketKind::kFrame;
  std::string path;  // a frame's file name
  platform::File frame;
  const std::uint8_t* bytes = nullptr;  // the payload, in the movie's frame arena
  std::size_t size = 0;
  platform::File* sound = nullptr;  // a sound ticket's WAV file
  std::uint64_t offset = 0;         // where its samples start in it
  Predictors predictors;            // the block's seeds
  Checkpoint before;                // the state before the ticket's block
  bool created_new = false;         // the worker created the frame: removing it undoes it
  bool failed = false;              // not created, or a write or the close failed
  std::atomic<bool> done = false;
};

struct FrameWriters {
  explicit FrameWriters(unsigned threads);
  FrameWriters(const FrameWriters&) = delete;
  FrameWriters& operator=(const FrameWriters&) = delete;
  ~FrameWriters();  // lets the workers finish what was handed over, then joins them

  platform::WorkQueue<OutputTicket> queue;
  std::vector<platform::Thread> workers;
};

void HandOver(FrameWriters& writers, OutputTicket& ticket);
void WaitFor(FrameWriters& writers, const OutputTicket& ticket);
bool IsDone(FrameWriters& writers, const OutputTicket& ticket);

}  // namespace morlap
