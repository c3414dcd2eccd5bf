// The frame writer threads.
#include "expander/frame_writers.h"

#include <system_error>

namespace morlap {
namespace {

// Creates, writes and closes on this thread.
void WriteTicket(FrameTicket& ticket) {
  ticket.created_new =
      platform::CreateNew(ticket.path, ticket.frame) == platform::CreateStatus::kCreated;
  if (!ticket.created_new) {
    ticket.failed = true;
    return;
  }
  const bool written = platform::TryWrite(ticket.frame, {ticket.bytes, ticket.size});
  const bool closed = platform::TryClose(ticket.frame);
  ticket.failed = !written || !closed;
}

void RunWriter(FrameWriters& writers) {
  std::unique_lock lock(writers.mutex);
  for (;;) {
    while (!writers.closing && writers.waiting.empty()) {
      ++writers.idle;
      writers.handed_over.wait(lock);
      --writers.idle;
    }
    if (writers.waiting.empty()) return;
    FrameTicket& ticket = *writers.waiting.front();
    writers.waiting.pop_front();
    lock.unlock();
    WriteTicket(ticket);
    lock.lock();
    ticket.done.store(true, std::memory_order_release);
    if (writers.main_waiting) writers.finished.notify_all();
  }
}

}  // namespace

FrameWriters::FrameWriters(unsigned threads) {
  // A thread that cannot start (no memory for its stack) leaves the work to those that did, or
  // to the calling thread when none did.
  try {
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(RunWriter, std::ref(*this));
  } catch (const std::system_error&) {
  }
}

FrameWriters::~FrameWriters() {
  {
    const std::lock_guard lock(mutex);
    closing = true;
  }
  handed_over.notify_all();
  for (platform::Thread& worker : workers) worker.join();
}

// Tickets are handed over in small batches: a sleeping writer is woken only once a few wait (a
// writer still awake takes them anyway). Each wake-up costs the main thread a system call and the
// writer a round through the scheduler, and the main thread reads a frame faster than a writer
// creates and writes one. Nothing waits on a batch: WaitFor wakes the writers for what is left.
constexpr std::size_t kHandOverBatch = 4;

void HandOver(FrameWriters& writers, FrameTicket& ticket) {
  bool wake = false;
  {
    const std::lock_guard lock(writers.mutex);
    writers.waiting.push_back(&ticket);
    wake = writers.idle > 0 && writers.waiting.size() >= kHandOverBatch;
  }
  if (wake) writers.handed_over.notify_one();
}

void WaitFor(FrameWriters& writers, const FrameTicket& ticket) {
  if (ticket.done.load(std::memory_order_acquire)) return;
  std::unique_lock lock(writers.mutex);
  if (!writers.waiting.empty()) writers.handed_over.notify_all();
  writers.main_waiting = true;
  while (!ticket.done.load(std::memory_order_acquire)) writers.finished.wait(lock);
  writers.main_waiting = false;
}

bool IsDone(FrameWriters& /*writers*/, const FrameTicket& ticket) {
  return ticket.done.load(std::memory_order_acquire);
}

}  // namespace morlap
