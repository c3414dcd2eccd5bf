// The baton of the in-memory host's threads. Every scheduled thread has a place; the one whose
// place is `running` runs, every other one waits on its own place's signal. At each switch point
// the running thread draws the next one from the threads that wait for nothing but their turn,
// itself among them; a thread that must wait (for a lock, a signal, another thread's end) draws
// from the others only, and finding none there is a deadlock.
#include "platform/memory_threads.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/memory_fs.h"

namespace platform::schedule {
namespace {

enum class Waits { kTurn, kMutex, kCondition, kEnd };

struct Place {
  bool used = true;
  bool ended = false;
  Waits waits = Waits::kTurn;
  const void* on = nullptr;  // the mutex, condition or place waited for
  std::condition_variable turn;
};

struct Scheduler {
  std::mutex mutex;                                 // guards every member below
  std::deque<Place> places = std::deque<Place>(1);  // place 0: the thread that runs the program
  ThreadId running = 0;
  std::size_t used = 1;
  std::uint64_t draws = 0;
};

Scheduler& TheScheduler() {
  static Scheduler scheduler;
  return scheduler;
}

// The thread's own place; threads that were not started as a Thread count as the first one.
thread_local ThreadId me = 0;

using Guard = std::unique_lock<std::mutex>;

[[noreturn]] void ReportDeadlock(const Scheduler& scheduler) {
  std::string report = "deadlock: every thread of the run waits for another one:";
  constexpr const char* kWaits[] = {"its turn", "a lock", "a signal", "a thread's end"};
  for (std::size_t id = 0; id < scheduler.places.size(); ++id) {
    const Place& place = scheduler.places[id];
    if (!place.used || place.ended) continue;
    report +=
        " thread " + std::to_string(id) + " on " + kWaits[static_cast<int>(place.waits)] + ";";
  }
  std::fprintf(stderr, "%s\n", report.c_str());
  std::abort();
}

// A number from the schedule (a SplitMix64 sequence from its seed).
std::uint64_t Draw(Scheduler& scheduler) {
  std::uint64_t z = (scheduler.draws += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Gives the baton to a thread drawn from those ready to run (the caller among them when it is
// ready itself) and waits until it comes back.
void HandOver(Scheduler& scheduler, Guard& guard) {
  std::vector<ThreadId> ready;
  for (ThreadId id = 0; id < scheduler.places.size(); ++id) {
    const Place& place = scheduler.places[id];
    if (place.used && !place.ended && place.waits == Waits::kTurn) ready.push_back(id);
  }
  if (ready.empty()) ReportDeadlock(scheduler);
  const ThreadId next = ready[Draw(scheduler) % ready.size()];
  if (next == me) return;
  scheduler.running = next;
  scheduler.places[next].turn.notify_one();
  if (scheduler.places[me].ended) return;
  scheduler.places[me].turn.wait(guard, [&] { return scheduler.running == me; });
}

// Waits, letting the others run, until `waits` on `on` no longer holds for the caller.
void Block(Scheduler& scheduler, Guard& guard, Waits waits, const void* on) {
  Place& place = scheduler.places[me];
  place.waits = waits;
  place.on = on;
  HandOver(scheduler, guard);
}

// Every thread waiting with `waits` on `on` (or one of them drawn) may run again.
void Release(Scheduler& scheduler, Waits waits, const void* on, bool all) {
  std::vector<ThreadId> waiting;
  for (ThreadId id = 0; id < scheduler.places.size(); ++id) {
    const Place& place = scheduler.places[id];
    if (place.used && place.waits == waits && place.on == on) waiting.push_back(id);
  }
  if (waiting.empty()) return;
  if (!all) waiting = {waiting[Draw(scheduler) % waiting.size()]};
  for (const ThreadId id : waiting) {
    scheduler.places[id].waits = Waits::kTurn;
    scheduler.places[id].on = nullptr;
  }
}

void Acquire(Scheduler& scheduler, Guard& guard, Mutex& mutex) {
  while (mutex.owner != kNobody) {
    if (mutex.owner == me) ReportDeadlock(scheduler);  // a thread that takes its own lock again
    Block(scheduler, guard, Waits::kMutex, &mutex);
  }
  mutex.owner = me;
}

void Free(Scheduler& scheduler, Mutex& mutex) {
  mutex.owner = kNobody;
  Release(scheduler, Waits::kMutex, &mutex, true);
}

}  // namespace

void Reseed(std::uint64_t seed) {
  Scheduler& scheduler = TheScheduler();
  const Guard guard(scheduler.mutex);
  scheduler.draws = seed;
}

void SwitchPoint() {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  if (scheduler.used > 1) HandOver(scheduler, guard);
}

ThreadId Register() {
  // Asked before the baton's lock is taken: the host's call is a switch point of its own.
  if (memory::RefuseThreadStart()) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "the thread cannot start");
  }
  Scheduler& scheduler = TheScheduler();
  const Guard guard(scheduler.mutex);
  scheduler.places.emplace_back();
  ++scheduler.used;
  return scheduler.places.size() - 1;
}

void Unregister(ThreadId id) { Forget(id); }

void Begin(ThreadId id) {
  me = id;
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  scheduler.places[id].turn.wait(guard, [&] { return scheduler.running == id; });
}

void End(ThreadId id) {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  scheduler.places[id].ended = true;
  Release(scheduler, Waits::kEnd, &scheduler.places[id], true);
  HandOver(scheduler, guard);
}

void AwaitEnd(ThreadId id) {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  HandOver(scheduler, guard);
  while (!scheduler.places[id].ended) Block(scheduler, guard, Waits::kEnd, &scheduler.places[id]);
}

void Forget(ThreadId id) {
  Scheduler& scheduler = TheScheduler();
  const Guard guard(scheduler.mutex);
  scheduler.places[id].used = false;
  // Once the program's thread is alone again, the places of the threads it joined go.
  if (--scheduler.used == 1) {
    while (scheduler.places.size() > 1) scheduler.places.pop_back();
  }
}

void Lock(Mutex& mutex) {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  if (scheduler.used > 1) HandOver(scheduler, guard);
  Acquire(scheduler, guard, mutex);
}

void Unlock(Mutex& mutex) {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  Free(scheduler, mutex);
  if (scheduler.used > 1) HandOver(scheduler, guard);
}

void Wait(Condition& condition, Mutex& mutex) {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  Free(scheduler, mutex);
  Block(scheduler, guard, Waits::kCondition, &condition);
  Acquire(scheduler, guard, mutex);
}

void Notify(Condition& condition, bool all) {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  Release(scheduler, Waits::kCondition, &condition, all);
  if (scheduler.used > 1) HandOver(scheduler, guard);
}

}  // namespace platform::schedule
