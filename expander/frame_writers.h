// The threads that write frame files while the main thread goes on through the movie's blocks.
// The main thread reads each image payload, creates its file and hands over only the write and
// the close; a worker marks the ticket done. Nothing else is shared.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/threads.h"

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

// One frame file on its way. Until handed over only the main thread touches it; then the worker
// owns `frame`, `created_new` and `failed` until it sets `done` (a release store, read with
// acquire: the main thread polls it after every block without taking the mutex). The worker creates
// the file, new only: a name already taken fails the ticket, and the main thread then goes back to
// the frame's block and handles it serially.
struct FrameTicket {
  std::string path;
  platform::File frame;
  const std::uint8_t* bytes = nullptr;  // the payload, in the movie's frame arena
  std::size_t size = 0;
  std::size_t arena_offset = 0;
  Checkpoint before;         // the state before the frame's block
  bool created_new = false;  // the worker created it: removing it undoes it
  bool failed = false;       // not created, or the write or the close failed
  std::atomic<bool> done = false;
};

struct FrameWriters {
  explicit FrameWriters(unsigned threads);
  FrameWriters(const FrameWriters&) = delete;
  FrameWriters& operator=(const FrameWriters&) = delete;
  ~FrameWriters();  // lets the workers finish what was handed over, then joins them

  platform::Mutex mutex;
  platform::Condition handed_over;   // a ticket is waiting, or the writers close
  platform::Condition finished;      // a ticket is done
  std::deque<FrameTicket*> waiting;  // handed over, not yet taken; under `mutex`
  std::size_t idle = 0;              // writers waiting on `handed_over`; under `mutex`
  bool main_waiting = false;         // the main thread waits on `finished`; under `mutex`
  bool closing = false;              // under `mutex`
  std::vector<platform::Thread> workers;
};

void HandOver(FrameWriters& writers, FrameTicket& ticket);
void WaitFor(FrameWriters& writers, const FrameTicket& ticket);
bool IsDone(FrameWriters& writers, const FrameTicket& ticket);

}  // namespace morlap
