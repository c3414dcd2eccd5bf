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
    while (!writers.closing && writers.waiting.empty()) writers.handed_over.wait(lock);
    if (writers.waiting.empty()) return;
    FrameTicket& ticket = *writers.waiting.front();
    writers.waiting.pop_front();
    lock.unlock();
    WriteTicket(ticket);
    lock.lock();
    ticket.done = true;
    writers.finished.notify_all();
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

void HandOver(FrameWriters& writers, FrameTicket& ticket) {
  {
    const std::lock_guard lock(writers.mutex);
    writers.waiting.push_back(&ticket);
  }
  writers.handed_over.notify_one();
}

void WaitFor(FrameWriters& writers, const FrameTicket& ticket) {
  std::unique_lock lock(writers.mutex);
  while (!ticket.done) writers.finished.wait(lock);
}

bool IsDone(FrameWriters& writers, const FrameTicket& ticket) {
  const std::lock_guard lock(writers.mutex);
  return ticket.done;
}

}  // namespace morlap
