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
    platform::Close(job.archive);
  } catch (const platform::IoFailure&) {
    job.failure = std::current_exception();
  }
}

// Under the mutex, before the main thread waits: what is handed over gets its workers, and the
// workers say when a job is done.
void BeforeWaiting(CopyPool& pool) {
  if (!pool.waiting.empty()) pool.handed_over.notify_all();
  pool.main_waiting = true;
}

void RunWorker(CopyPool& pool) {
  std::vector<std::uint8_t> buffer(kWorkerBufferBytes);
  std::unique_lock lock(pool.mutex);
  for (;;) {
    while (!pool.closing && pool.waiting.empty()) {
      ++pool.idle;
      pool.handed_over.wait(lock);
      --pool.idle;
    }
    if (pool.waiting.empty()) return;
    CopyJob& job = *pool.waiting.front();
    pool.waiting.pop_front();
    lock.unlock();
    CopyJobBytes(pool, job, buffer);
    lock.lock();
    job.done = true;
    --pool.unfinished;
    if (pool.main_waiting) pool.finished.notify_all();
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
  {
    const std::lock_guard lock(mutex);
    closing = true;
  }
  handed_over.notify_all();
  for (platform::Thread& worker : workers) worker.join();
}

// Jobs are handed over in small batches: a sleeping worker is woken only once a few wait (a
// worker still awake takes them anyway). Each wake-up costs the main thread a system call, and on
// a CD of small files the main thread hands jobs over little faster than a worker does one.
// Nothing waits on a batch: before the main thread waits, it wakes the workers for what is left.
constexpr std::size_t kHandOverBatch = 4;

void HandOver(CopyPool& pool, CopyJob& job) {
  bool wake = false;
  {
    const std::lock_guard lock(pool.mutex);
    pool.waiting.push_back(&job);
    job.done = false;
    ++pool.unfinished;
    wake = pool.idle > 0 && pool.waiting.size() >= kHandOverBatch;
  }
  if (wake) pool.handed_over.notify_one();
}

void WaitFor(CopyPool& pool, const CopyJob& job) {
  std::unique_lock lock(pool.mutex);
  if (job.done) return;
  BeforeWaiting(pool);
  while (!job.done) pool.finished.wait(lock);
  pool.main_waiting = false;
}

bool IsDone(CopyPool& pool, const CopyJob& job) {
  const std::lock_guard lock(pool.mutex);
  return job.done;
}

void WaitForRoom(CopyPool& pool, std::size_t limit) {
  std::unique_lock lock(pool.mutex);
  if (pool.unfinished < limit) return;
  BeforeWaiting(pool);
  while (pool.unfinished >= limit) pool.finished.wait(lock);
  pool.main_waiting = false;
}

}  // namespace korvane
