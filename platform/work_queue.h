// The hand-over between the main thread and a small pool of workers, which both programs' pools
// share: the main thread queues jobs, a worker takes the oldest and marks it done in its pool's
// own way, and the main thread waits for what it needs.
//
// Wake-ups are what this saves. A sleeping worker is woken only once a few jobs wait (a worker
// still awake takes them anyway), and a worker says a job is done only while the main thread
// waits: each wake-up costs the waker a system call and the woken a round through the scheduler,
// about what a small job costs. Nothing waits on a batch: before the main thread waits, it wakes
// the workers for whatever is still queued.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/threads.h"

namespace platform {

template <typename Job>
struct WorkQueue {
  Mutex mutex;
  Condition handed_over;      // a job is waiting, or the queue closes
  Condition finished;         // a job is done, said while `main_waiting`
  std::deque<Job*> waiting;   // handed over, not yet taken; under `mutex`
  std::size_t idle = 0;       // workers waiting on `handed_over`; under `mutex`
  bool main_waiting = false;  // the main thread waits on `finished`; under `mutex`
  bool closing = false;       // under `mutex`
};

using QueueLock = std::unique_lock<Mutex>;

// A sleeping worker is woken for this many waiting jobs.
constexpr std::size_t kHandOverBatch = 4;

// Queues `job`, the caller holding the mutex; true when a sleeping worker is to be woken (with
// WakeWorker, once the mutex is released).
template <typename Job>
bool QueueJob(WorkQueue<Job>& queue, Job& job) {
  queue.waiting.push_back(&job);
  return queue.idle > 0 && queue.waiting.size() >= kHandOverBatch;
}

template <typename Job>
void WakeWorker(WorkQueue<Job>& queue) {
  queue.handed_over.notify_one();
}

// A worker's wait for its next job, `lock` held on the mutex; null once the queue closes with
// none left.
template <typename Job>
Job* NextJob(WorkQueue<Job>& queue, QueueLock& lock) {
  while (!queue.closing && queue.waiting.empty()) {
    ++queue.idle;
    queue.handed_over.wait(lock);
    --queue.idle;
  }
  if (queue.waiting.empty()) return nullptr;
  Job* const job = queue.waiting.front();
  queue.waiting.pop_front();
  return job;
}

// A worker marked a job done, holding the mutex.
template <typename Job>
void SayDone(WorkQueue<Job>& queue) {
  if (queue.main_waiting) queue.finished.notify_all();
}

// The main thread's waits, holding the mutex: BeginWaiting, then waits on `finished` until what
// it needs holds, then EndWaiting.
template <typename Job>
void BeginWaiting(WorkQueue<Job>& queue) {
  if (!queue.waiting.empty()) queue.handed_over.notify_all();
  queue.main_waiting = true;
}

template <typename Job>
void EndWaiting(WorkQueue<Job>& queue) {
  queue.main_waiting = false;
}

// The workers take what is still queued, then NextJob gives them null.
template <typename Job>
void CloseQueue(WorkQueue<Job>& queue) {
  {
    const std::lock_guard lock(queue.mutex);
    queue.closing = true;
  }
  queue.handed_over.notify_all();
}

}  // namespace platform
