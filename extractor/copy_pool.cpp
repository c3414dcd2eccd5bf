// The worker threads and the hand-over of copy jobs.
#include "extractor/copy_pool.h"

#include <cstdint>
#include <system_error>

#include "platform/failure.h"

namespace korvane {
namespace {

// Each worker reads and writes through its own buffer where the kernel cannot copy by itself.
constexpr std::size_t kWorkerBufferBytes = std::size_t{128} * 1024;

// Creates the output if asked, copies, then closes both files on this thread, so that the job is
// finished when it is done.
void CopyJobBytes(CopyPool& pool, CopyJob& job, std::span<std::uint8_t> buffer) {
  if (job.create) {
    job.create = false;
    job.created = platform::CreateNew(job.output_name, job.output);
    if (job.created != platform::CreateStatus::kCreated) return;
    job.begun = job.created_new = true;
  }
  job.verdict = CopyRecord(job.record, job.archive, job.output, buffer, pool.method, &pool.cancel);
  try {
    platform::Close(job.output);
    Close(job.archive);
  } catch (const platform::IoFailure&) {
    job.failure = std::current_exception();
  }
}

void RunWorker(CopyPool& pool) {
  std::vector<std::uint8_t> buffer(kWorkerBufferBytes);
  platform::QueueLock lock(pool.queue.mutex);
  while (CopyJob* const job = platform::NextJob(pool.queue, lock)) {
    lock.unlock();
    CopyJobBytes(pool, *job, buffer);
    lock.lock();
    job->done = true;
    --pool.unfinished;
    platform::SayDone(pool.queue);
  }
}

}  // namespace

CopyPool::CopyPool(unsigned threads, platform::CopyMethod copy_method) : method(copy_method) {
  // A thread that cannot start (no memory for its stack) leaves the work to those that did, or
  // to the calling thread when none did.
  try {
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(RunWorker, std::ref(*this));
  } catch (const std::system_error&) {
  }
}

CopyPool::~CopyPool() {
  platform::CloseQueue(queue);
  for (platform::Thread& worker : workers) worker.join();
}

void HandOver(CopyPool& pool, CopyJob& job) {
  bool wake = false;
  {
    const std::lock_guard lock(pool.queue.mutex);
    job.done = false;
    ++pool.unfinished;
    wake = platform::QueueJob(pool.queue, job);
  }
  if (wake) platform::WakeWorker(pool.queue);
}

void WaitFor(CopyPool& pool, const CopyJob& job) {
  platform::QueueLock lock(pool.queue.mutex);
  if (job.done) return;
  platform::BeginWaiting(pool.queue);
  while (!job.done) pool.queue.finished.wait(lock);
  platform::EndWaiting(pool.queue);
}

bool IsDone(CopyPool& pool, const CopyJob& job) {
  const std::lock_guard lock(pool.queue.mutex);
  return job.done;
}

void WaitForRoom(CopyPool& pool, std::size_t limit) {
  platform::QueueLock lock(pool.queue.mutex);
  if (pool.unfinished < limit) return;
  platform::BeginWaiting(pool.queue);
  while (pool.unfinished >= limit) pool.queue.finished.wait(lock);
  platform::EndWaiting(pool.queue);
}

}  // namespace korvane
