// The baton of the in-memory host's threads. Every scheduled thread has a place; the one whose
// place is `running` runs, every other one waits on its own place's signal. At each switch point
// the running thread draws the next one from the threads that wait for nothing but their turn,
// itself among them; a thread that must wait (for a lock, a signal, another thread's end) draws
// from the others only, and finding none there is a deadlock. A place keeps its real thread when
// its work is done and was joined, for the next thread that starts.
#include "platform/memory_schedule.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform::schedule {
namespace {

enum class Waits { kTurn, kMutex, kCondition, kEnd };

struct Place {
  bool used = true;    // a thread's work was given to it and not yet joined
  bool ended = false;  // that work returned
  Waits waits = Waits::kTurn;
  const void* on = nullptr;  // the mutex, condition or place waited for
  std::condition_variable turn;
  std::function<void()> work;
};

struct Scheduler {
  std::mutex mutex;                                 // guards every member below
  std::deque<Place> places = std::deque<Place>(1);  // place 0: the thread that runs the program
  // Written under the mutex; read without it too, by a thread that waits for its turn.
  std::atomic<ThreadId> running = 0;
  std::size_t used = 1;
  std::uint64_t draws = 0;
  // A ready thread keeps the baton at a switch point unless a draw modulo this is 0: the seed
  // chooses between schedules that switch at every point and schedules with long stretches.
  std::uint64_t stay = 1;
};

// Never destroyed: the real threads of idle places still wait on it when the process ends.
Scheduler& TheScheduler() {
  static Scheduler* const scheduler = new Scheduler;
  return *scheduler;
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

// Waits until `id` holds the baton. Hand-overs are frequent and the stretches between them short,
// so the waiter first looks a few times, giving its processor away in between, before it sleeps:
// a wake-up through the kernel costs more than most stretches.
void AwaitTurn(Scheduler& scheduler, Guard& guard, ThreadId id) {
  constexpr int kLooks = 64;
  if (scheduler.running == id) return;
  guard.unlock();
  for (int look = 0; look < kLooks; ++look) {
    if (scheduler.running.load(std::memory_order_acquire) == id) break;
    std::this_thread::yield();
  }
  guard.lock();
  scheduler.places[id].turn.wait(guard, [&] { return scheduler.running == id; });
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
  const Place& mine = scheduler.places[me];
  if (!mine.ended && mine.waits == Waits::kTurn && Draw(scheduler) % scheduler.stay != 0) return;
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
  AwaitTurn(scheduler, guard, me);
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
  scheduler.stay = std::uint64_t{1} << (Draw(scheduler) % 4);
}

void SwitchPoint() {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  if (scheduler.used > 1) HandOver(scheduler, guard);
}

// The real thread of place `id`: it runs each work the place is given, one after another.
void RunPlace(ThreadId id) {
  me = id;
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  Place& place = scheduler.places[id];
  for (;;) {
    AwaitTurn(scheduler, guard, id);
    const std::function<void()> work = std::move(place.work);
    guard.unlock();
    work();
    guard.lock();
    place.ended = true;
    Release(scheduler, Waits::kEnd, &place, true);
    HandOver(scheduler, guard);
  }
}

ThreadId Start(std::function<void()> work) {
  Scheduler& scheduler = TheScheduler();
  const Guard guard(scheduler.mutex);
  ThreadId id = 1;
  while (id < scheduler.places.size() && scheduler.places[id].used) ++id;
  if (id == scheduler.places.size()) {
    scheduler.places.emplace_back();
    try {
      std::thread(RunPlace, id).detach();
    } catch (const std::system_error&) {
      scheduler.places.pop_back();
      throw;
    }
  }
  Place& place = scheduler.places[id];
  place.used = true;
  place.ended = false;
  place.waits = Waits::kTurn;
  place.on = nullptr;
  place.work = std::move(work);
  ++scheduler.used;
  return id;
}

void Join(ThreadId id) {
  Scheduler& scheduler = TheScheduler();
  Guard guard(scheduler.mutex);
  HandOver(scheduler, guard);
  while (!scheduler.places[id].ended) Block(scheduler, guard, Waits::kEnd, &scheduler.places[id]);
  scheduler.places[id].used = false;
  --scheduler.used;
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
