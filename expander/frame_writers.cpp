// The frame writer threads.
#include "expander/frame_writers.h"

#include <algorithm>
#include <memory>
#include <span>
#include <system_error>

namespace morlap {
namespace {

// A sound payload is decoded this much at a time into the writer's own buffer: a mono byte
// yields four bytes of samples, so the buffer takes kSoundSlice * kMonoOutputPerByte. The slice
// is even, so no stereo pair straddles two slices.
constexpr std::size_t kSoundSlice = std::size_t{64} * 1024;
static_assert(kSoundSlice % 2 == 0);

struct WriterBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;  // made at the writer's first sound ticket
  std::span<std::uint8_t> samples;
};

// Creates, writes and closes on this thread.
void WriteFrame(OutputTicket& ticket) {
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

// Decodes slice by slice, the predictors carried on, and writes each slice's samples where they
// belong; stops at the first failed write.
void WriteSound(OutputTicket& ticket, WriterBuffer& buffer) {
  if (!buffer.bytes) {
    buffer.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kSoundSlice * kMonoOutputPerByte);
    buffer.samples = {buffer.bytes.get(), kSoundSlice * kMonoOutputPerByte};
  }
  const std::span<const std::uint8_t> payload(ticket.bytes, ticket.size);
  std::uint64_t offset = ticket.offset;
  for (std::size_t done = 0; done < payload.size(); done += kSoundSlice) {
    const auto slice = payload.subspan(done, std::min(kSoundSlice, payload.size() - done));
    const std::size_t decoded = ticket.kind == TicketKind::kMonoSound
                                    ? DecodeMonoPiece(slice, ticket.predictors.left, buffer.samples)
                                    : DecodeStereoPiece(slice, ticket.predictors, buffer.samples);
    if (!platform::TryWriteAt(*ticket.sound, offset, buffer.samples.first(decoded))) {
      ticket.failed = true;
      return;
    }
    offset += decoded;
  }
}

void WriteTicket(OutputTicket& ticket, WriterBuffer& buffer) {
  if (ticket.kind == TicketKind::kFrame) {
    WriteFrame(ticket);
  } else {
    WriteSound(ticket, buffer);
  }
}

void RunWriter(FrameWriters& writers) {
  WriterBuffer buffer;
  platform::QueueLock lock(writers.queue.mutex);
  while (OutputTicket* const ticket = platform::NextJob(writers.queue, lock)) {
    lock.unlock();
    WriteTicket(*ticket, buffer);
    lock.lock();
    ticket->done.store(true, std::memory_order_release);
    platform::SayDone(writers.queue);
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
  platform::CloseQueue(queue);
  for (platform::Thread& worker : workers) worker.join();
}

void HandOver(FrameWriters& writers, OutputTicket& ticket) {
  bool wake = false;
  {
    const std::lock_guard lock(writers.queue.mutex);
    wake = platform::QueueJob(writers.queue, ticket);
  }
  if (wake) platform::WakeWorker(writers.queue);
}

void WaitFor(FrameWriters& writers, const OutputTicket& ticket) {
  if (ticket.done.load(std::memory_order_acquire)) return;
  platform::QueueLock lock(writers.queue.mutex);
  platform::BeginWaiting(writers.queue);
  while (!ticket.done.load(std::memory_order_acquire)) writers.queue.finished.wait(lock);
  platform::EndWaiting(writers.queue);
}

bool IsDone(FrameWriters& /*writers*/, const OutputTicket& ticket) {
  return ticket.done.load(std::memory_order_acquire);
}

}  // namespace morlap
