// The schedule of the in-memory host's threads (platform/memory_threads.h): coroutines of the
// operating-system thread that runs the program, so only one of them runs at a time. It holds the
// baton, and hands it over at every host call and at
// every lock, wait, notify, thread start and join, to a thread chosen by a schedule that the
// tests and fuzzers set from their input (memory::SetSchedule). So one input means one
// interleaving, on every run: a fault script names the same calls, a broken promise comes back
// when the input is replayed, and a fuzzer can steer towards the interleavings that matter. When
// every thread waits for another (a deadlock), the run is reported and the process aborts, as a
// broken promise does, instead of hanging. The host's lock (platform/memory_fs.h) is a switch
// point too; so its mutex and signal are here, below it, and its threads above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace platform {

struct Mutex;
struct Condition;

namespace schedule {

using ThreadId = std::size_t;
constexpr ThreadId kNobody = static_cast<ThreadId>(-1);

// The running thread may give the baton to another one here.
void SwitchPoint();
// Starts the schedule's sequence of draws afresh from `seed`.
void Reseed(std::uint64_t seed);

// Starts `work` on a scheduled thread, ready to run from the next switch point on. Its stack is
// one that an earlier scheduled thread ended on, or a new one: starting a thread is frequent in
// tests and fuzzers, and mapping a stack costs more than most runs. Throws std::system_error when
// no stack can be had. Scheduled threads are started from one operating-system thread only.
ThreadId Start(std::function<void()> work);
// Waits, as a scheduled wait, until the thread's work returned; its stack is kept for a later
// start.
void Join(ThreadId id);

void Lock(Mutex& mutex);
void Unlock(Mutex& mutex);
void Wait(Condition& condition, Mutex& mutex);
void Notify(Condition& condition, bool all);

}  // namespace schedule

struct Mutex {
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock() { schedule::Lock(*this); }
  void unlock() { schedule::Unlock(*this); }
  schedule::ThreadId owner = schedule::kNobody;  // touched by the thread holding the baton only
};

struct Condition {
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // `lock` holds a Mutex, as a std::unique_lock<Mutex> does.
  template <typename Lock>
  void wait(Lock& lock) {
    schedule::Wait(*this, *lock.mutex());
  }
  void notify_one() { schedule::Notify(*this, false); }
  void notify_all() { schedule::Notify(*this, true); }
};

}  // namespace platform
