// Threads of the in-memory host: real threads, but only one of them runs at a time. It holds the
// baton, and hands it over at every host call and at every lock, wait, notify, thread start and
// join, to a thread chosen by a schedule that the tests and fuzzers set from their input
// (memory::SetSchedule). So one input means one interleaving, on every run: a fault script names
// the same calls, a broken promise comes back when the input is replayed, and a fuzzer can steer
// towards the interleavings that matter. When every thread waits for another (a deadlock), the
// run is reported and the process aborts, as a broken promise does, instead of hanging.
//
// platform/threads.h gives these types to the code built on the in-memory host; the programs'
// code uses them as it uses the standard library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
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

// A thread about to start: registered as ready, though its real thread does not exist yet.
// Throws std::system_error when the schedule says it cannot start (as for a thread without
// memory for its stack).
ThreadId Register();
// The real thread could not be made: the registered one goes.
void Unregister(ThreadId id);
// Called by the new real thread: it waits for its first turn.
void Begin(ThreadId id);
// Called by a thread whose function returned: it gives the baton away for good.
void End(ThreadId id);
// Waits, as a scheduled wait, until the thread ended.
void AwaitEnd(ThreadId id);
// The real thread was joined: its place goes.
void Forget(ThreadId id);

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

struct Thread {
  template <typename Function, typename... Arguments>
  explicit Thread(Function&& function, Arguments&&... arguments) : id_(schedule::Register()) {
    try {
      thread_ = std::thread(
          [id = id_](auto&& call) {
            schedule::Begin(id);
            call();
            schedule::End(id);
          },
          std::bind(std::forward<Function>(function), std::forward<Arguments>(arguments)...));
    } catch (...) {
      schedule::Unregister(id_);
      throw;
    }
    schedule::SwitchPoint();
  }
  Thread(Thread&& other) noexcept
      : id_(std::exchange(other.id_, schedule::kNobody)), thread_(std::move(other.thread_)) {}
  Thread& operator=(Thread&&) = delete;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() = default;  // an unjoined thread ends the process, as a std::thread does

  void join() {
    schedule::AwaitEnd(id_);
    thread_.join();
    schedule::Forget(id_);
  }

 private:
  schedule::ThreadId id_;
  std::thread thread_;
};

}  // namespace platform
