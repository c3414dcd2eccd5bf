// The baton of the in-memory host's threads. Every scheduled thread has a place; the one whose
// place is `running` runs, every other one is suspended. All of them are coroutines of the one
// operating-system thread that runs the program: a place has a stack of its own and a saved
// context, and handing the baton over switches to the next place's context in user space, so a
// hand-over costs no wake-up through the kernel. At each switch point the running thread draws the
// next one from the threads that wait for nothing but their turn, itself among them; a thread
// that must wait (for a lock, a signal, another thread's end) draws from the others only, and
// finding none there is a deadlock. A place keeps its stack when its work is done and was joined,
// for the next thread that starts: stacks are mapped once per process, not once per run.
//
// What the C and C++ runtimes keep per operating-system thread is kept per place instead, saved
// and restored at every switch: errno (a host call sets it and its caller reads it after the
// call) and the state of the exceptions being thrown and caught (a catch block may make host
// calls, and another place may throw and catch meanwhile). The sanitizers are told of every switch
// (their fiber interface), so that the address sanitizer knows which stack is in use and the
// thread sanitizer sees the hand-over as the synchronisation it is.
#include "platform/memory_schedule.h"

#include <cxxabi.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ASAN_FIBERS 1
#endif
#if __has_feature(thread_sanitizer)
#define KORVANE_TSAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KORVANE_ASAN_FIBERS)
#define KORVANE_ASAN_FIBERS 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(KORVANE_TSAN_FIBERS)
#define KORVANE_TSAN_FIBERS 1
#endif
#if defined(KORVANE_ASAN_FIBERS)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(KORVANE_TSAN_FIBERS)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::schedule {
namespace {

enum class Waits { kTurn, kMutex, kCondition, kEnd };

// The C++ runtime's per-thread record of exceptions (the Itanium ABI's __cxa_eh_globals, which
// <cxxabi.h> leaves opaque): the exceptions caught and not yet finished, and the count of those
// thrown and not yet caught.
struct ExceptionState {
  void* caught = nullptr;
  unsigned int uncaught = 0;
};

ExceptionState& RuntimeExceptionState() {
  return *reinterpret_cast<ExceptionState*>(abi::__cxa_get_globals());
}

// A place's stack: room for the programs' deepest calls under the address sanitizer, whose
// frames are several times larger, mapped lazily, with an unmapped page below it so that an
// overflow faults instead of writing over another place's stack.
constexpr std::size_t kStackBytes = std::size_t{2} << 20;

struct Place {
  bool used = true;    // a thread's work was given to it and not yet joined
  bool ended = false;  // that work returned
  Waits waits = Waits::kTurn;
  const void* on = nullptr;  // the mutex, condition or place waited for
  std::function<void()> work;
  ucontext_t context{};   // where it goes on when it gets the baton back
  char* stack = nullptr;  // the usable stack (none for place 0, which has the thread's own)
  std::size_t stack_bytes = 0;
  int saved_errno = 0;
  ExceptionState exceptions;
#if defined(KORVANE_ASAN_FIBERS)
  void* fake_stack = nullptr;  // the sanitizer's state of the place while it is suspended
  const void* asan_bottom = nullptr;
  std::size_t asan_size = 0;
#endif
#if defined(KORVANE_TSAN_FIBERS)
  void* fiber = nullptr;
#endif
};

// Only the operating-system thread that runs the program uses the scheduler once a scheduled
// thread was started; before that, other real threads (a test's own) only read `used`.
struct Scheduler {
  std::deque<Place> places = std::deque<Place>(1);  // place 0: the thread that runs the program
  ThreadId running = 0;   // the place that holds the baton (the caller of every function below)
  ThreadId previous = 0;  // the place that switched to `running` last
  std::size_t used = 1;
  std::uint64_t draws = 0;
  // A ready thread keeps the baton at a switch point unless a draw modulo this is 0: the seed
  // chooses between schedules that switch at every point and schedules with long stretches.
  std::uint64_t stay = 1;
};

// Never destroyed: the idle places' stacks are still mapped when the process ends.
Scheduler& TheScheduler() {
  static Scheduler* const scheduler = new Scheduler;
  return *scheduler;
}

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

// What a place does first when it has the baton after a switch: tells the sanitizers that the
// switch is done, and takes back its own errno and exceptions.
void Arrive(Scheduler& scheduler) {
  Place& place = scheduler.places[scheduler.running];
#if defined(KORVANE_ASAN_FIBERS)
  Place& from = scheduler.places[scheduler.previous];
  __sanitizer_finish_switch_fiber(place.fake_stack, &from.asan_bottom, &from.asan_size);
#endif
  RuntimeExceptionState() = place.exceptions;
  errno = place.saved_errno;
}

// Suspends the running place and resumes `next`; returns when the running place gets the baton
// back.
void SwitchTo(Scheduler& scheduler, ThreadId next) {
  const ThreadId me = scheduler.running;
  Place& mine = scheduler.places[me];
  Place& target = scheduler.places[next];
  mine.saved_errno = errno;
  mine.exceptions = RuntimeExceptionState();
  scheduler.previous = me;
  scheduler.running = next;
#if defined(KORVANE_ASAN_FIBERS)
  __sanitizer_start_switch_fiber(&mine.fake_stack, target.asan_bottom, target.asan_size);
#endif
#if defined(KORVANE_TSAN_FIBERS)
  if (mine.fiber == nullptr) mine.fiber = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(target.fiber, 0);
#endif
  if (swapcontext(&mine.context, &target.context) != 0) std::abort();
  Arrive(scheduler);
}

// A number from the schedule (a SplitMix64 sequence from its seed).
std::uint64_t Draw(Scheduler& scheduler) {
  std::uint64_t z = (scheduler.draws += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

bool Ready(const Place& place) { return place.used && !place.ended && place.waits == Waits::kTurn; }

// Gives the baton to a thread drawn from those ready to run (the caller among them when it is
// ready itself) and returns when it comes back. The draw picks the nth ready place in the order
// of the places; they are counted, not gathered, as a hand-over is the commonest thing a run does.
void HandOver(Scheduler& scheduler) {
  const ThreadId me = scheduler.running;
  const Place& mine = scheduler.places[me];
  if (!mine.ended && mine.waits == Waits::kTurn && Draw(scheduler) % scheduler.stay != 0) return;
  std::size_t ready = 0;
  for (const Place& place : scheduler.places) ready += Ready(place) ? 1 : 0;
  if (ready == 0) ReportDeadlock(scheduler);
  std::size_t nth = Draw(scheduler) % ready;
  ThreadId next = 0;
  while (!Ready(scheduler.places[next]) || nth-- != 0) ++next;
  if (next == me) return;
  SwitchTo(scheduler, next);
}

// Waits, letting the others run, until `waits` on `on` no longer holds for the caller.
void Block(Scheduler& scheduler, Waits waits, const void* on) {
  Place& place = scheduler.places[scheduler.running];
  place.waits = waits;
  place.on = on;
  HandOver(scheduler);
}

// Every thread waiting with `waits` on `on` (or one of them drawn) may run again.
void Release(Scheduler& scheduler, Waits waits, const void* on, bool all) {
  const auto waiting = [&](const Place& place) {
    return place.used && place.waits == waits && place.on == on;
  };
  std::size_t count = 0;
  for (const Place& place : scheduler.places) count += waiting(place) ? 1 : 0;
  if (count == 0) return;
  // Without `all`, the nth of them in the order of the places; else every one.
  std::size_t nth = all ? 0 : Draw(scheduler) % count;
  for (Place& place : scheduler.places) {
    if (!waiting(place) || (!all && nth-- != 0)) continue;
    place.waits = Waits::kTurn;
    place.on = nullptr;
    if (!all) return;
  }
}

void Acquire(Scheduler& scheduler, Mutex& mutex) {
  while (mutex.owner != kNobody) {
    // A thread that takes its own lock again.
    if (mutex.owner == scheduler.running) ReportDeadlock(scheduler);
    Block(scheduler, Waits::kMutex, &mutex);
  }
  mutex.owner = scheduler.running;
}

void Free(Scheduler& scheduler, Mutex& mutex) {
  mutex.owner = kNobody;
  Release(scheduler, Waits::kMutex, &mutex, true);
}

// Where every place but the first starts: it runs each work the place is given, one after
// another. Nothing is thrown out of a work (as out of a std::thread's function, that ends the
// process): there is no caller on this stack to catch it.
void RunPlace() {
  Scheduler& scheduler = TheScheduler();
  Arrive(scheduler);
  Place& place = scheduler.places[scheduler.running];
  for (;;) {
    try {
      const std::function<void()> work = std::move(place.work);
      work();
    } catch (...) {
      std::terminate();
    }
    place.ended = true;
    Release(scheduler, Waits::kEnd, &place, true);
    HandOver(scheduler);  // never the place itself, as its work has ended
  }
}

// Gives a new place its stack and a context that starts in RunPlace.
void Prepare(Place& place) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::size_t guard = page > 0 ? static_cast<std::size_t>(page) : 4096;
  void* const mapped = mmap(nullptr, guard + kStackBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
  if (mprotect(mapped, guard, PROT_NONE) != 0 || getcontext(&place.context) != 0) {
    const int error = errno;
    munmap(mapped, guard + kStackBytes);
    throw std::system_error(error, std::generic_category(), "a scheduled thread's stack");
  }
  place.stack = static_cast<char*>(mapped) + guard;
  place.stack_bytes = kStackBytes;
  place.context.uc_stack.ss_sp = place.stack;
  place.context.uc_stack.ss_size = place.stack_bytes;
  place.context.uc_link = nullptr;
  makecontext(&place.context, RunPlace, 0);
  // The stack is in the context's registers now; a switch does not read these fields. Left set,
  // they make the address sanitizer's hook on every switch clear the whole stack's shadow memory,
  // which costs more than the rest of the switch and forgets the suspended frames' red zones (the
  // sanitizer is told of the stacks through its fiber interface instead).
  place.context.uc_stack.ss_sp = nullptr;
  place.context.uc_stack.ss_size = 0;
#if defined(KORVANE_ASAN_FIBERS)
  place.asan_bottom = place.stack;
  place.asan_size = place.stack_bytes;
#endif
#if defined(KORVANE_TSAN_FIBERS)
  place.fiber = __tsan_create_fiber(0);
#endif
}

}  // namespace

void Reseed(std::uint64_t seed) {
  Scheduler& scheduler = TheScheduler();
  scheduler.draws = seed;
  scheduler.stay = std::uint64_t{1} << (Draw(scheduler) % 4);
}

void SwitchPoint() {
  Scheduler& scheduler = TheScheduler();
  if (scheduler.used > 1) HandOver(scheduler);
}

ThreadId Start(std::function<void()> work) {
  Scheduler& scheduler = TheScheduler();
  ThreadId id = 1;
  while (id < scheduler.places.size() && scheduler.places[id].used) ++id;
  if (id == scheduler.places.size()) {
    scheduler.places.emplace_back();
    try {
      Prepare(scheduler.places.back());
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
  HandOver(scheduler);
  while (!scheduler.places[id].ended) Block(scheduler, Waits::kEnd, &scheduler.places[id]);
  scheduler.places[id].used = false;
  --scheduler.used;
}

void Lock(Mutex& mutex) {
  Scheduler& scheduler = TheScheduler();
  if (scheduler.used > 1) HandOver(scheduler);
  Acquire(scheduler, mutex);
}

void Unlock(Mutex& mutex) {
  Scheduler& scheduler = TheScheduler();
  Free(scheduler, mutex);
  if (scheduler.used > 1) HandOver(scheduler);
}

void Wait(Condition& condition, Mutex& mutex) {
  Scheduler& scheduler = TheScheduler();
  Free(scheduler, mutex);
  Block(scheduler, Waits::kCondition, &condition);
  Acquire(scheduler, mutex);
}

void Notify(Condition& condition, bool all) {
  Scheduler& scheduler = TheScheduler();
  Release(scheduler, Waits::kCondition, &condition, all);
  if (scheduler.used > 1) HandOver(scheduler);
}

}  // namespace platform::schedule
