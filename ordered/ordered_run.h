// The ordered run's mechanism: the contract it serves, and its whole rule, stand in
// ordered/contract.h. This is how it keeps that rule, as a small state machine over the window
// of jobs not yet committed (input order, the oldest at the front):
//
//   each job:   prepared (at the front when the window is empty, else ahead)
//                 -> dropped to be read again at the front (Next::kReadAgainAtFront)
//                 -> waiting to be committed (Next::kCommit)
//                 -> handed over to a worker (Next::kAhead with workers), then done
//                 -> run right here (Next::kAhead at the front without workers)
//   the window: its front job, once done, is committed (first lines, Conclude), given to Prepare
//               again at the front (Ahead::kPrepareAgainAtFront), or starts a failure event
//               (Ahead::kFailed, or kStopped with no stop request): every job from it on is
//               undone, the state goes back to before it, and the run goes on serially;
//   the run:    ends at Next::kEnd once the window is committed, at a stop request (the done
//               front committed, the rest undone), or by what a step throws at the front or a
//               console failure (the jobs after the last committed one undone first).
//
// Shared between the main thread and the workers: the queue and its count of unfinished jobs
// (under the queue's mutex), each slot's `done` flag (a release store under that mutex, read with
// acquire without it) and `cancel`, which ahead parts read between their slices. A worker owns a
// slot's job, result and failure from the hand-over until it sets `done`. Whatever RunAhead
// throws is caught at one place, Workers::TakeAhead, and kept for the main thread.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ordered/contract.h"
#include "platform/blocks.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/work_queue.h"

namespace ordered {

using platform::ConsoleFailure;
using platform::QueueLock;
using platform::Thread;
using platform::WorkQueue;

// A job on its way, with the state from before it. A worker owns `job`, `ahead` and `failure`
// from the hand-over until it sets `done` (a release store under the queue's mutex, read with
// acquire, so that the main thread can look without the lock).
template <typename Program>
struct OrderedSlot {
  typename Program::Job job;
  typename Program::State before;
  Ahead ahead = Ahead::kDone;
  std::exception_ptr failure;  // what the ahead part threw
  std::atomic<bool> done{true};
};

// The workers, which may serve many runs one after the other (Morlap's movies). A worker takes
// the oldest slot handed over, runs its ahead part with a scratch of its own and marks it done.
// Nothing else is shared: `queue` under its mutex, `unfinished` under the same mutex, `cancel`
// read by ahead parts between their slices.
template <typename Program>
struct Workers {
  using Slot = OrderedSlot<Program>;
  using Scratch = typename Program::Scratch;

  // Room the calling thread keeps beside the workers for what it holds itself: what the serial
  // run needs besides its scratch (its lines, names and buffers), and the window of jobs waiting
  // to be committed.
  static constexpr std::size_t kMainThreadRoom = std::size_t{4} << 20;

  // Makes the calling thread's scratch, which the serial run needs too (std::bad_alloc when it
  // cannot be had), then starts up to `threads` workers, each with its scratch made before its
  // thread starts on a stack of a fixed size, while the calling thread's room is held; a worker
  // that cannot be had (no memory for its scratch or its stack, no threads) leaves the work to
  // the workers that did start, or to the calling thread alone. Nothing a worker needs is had
  // later, and the room is there again for the calling thread once the workers are started.
  explicit Workers(unsigned threads) : main_scratch(std::make_unique<Scratch>()) {
    try {
      if (threads > 0) room_ = platform::TakeBlock(kMainThreadRoom);
      for (unsigned i = 0; i < threads; ++i) {
        scratch.push_back(std::make_unique<Scratch>());
        threads_.emplace_back(RunWorker, std::ref(*this), std::ref(*scratch.back()));
      }
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    scratch.resize(threads_.size());
    room_.reset();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { Retire(); }

  bool empty() const { return threads_.empty(); }
  std::size_t size() const { return threads_.size(); }

  // Lets the workers finish what was handed over, then joins them; their stacks and scratch go.
  void Retire() {
    if (threads_.empty()) return;
    CloseQueue(queue);
    for (Thread& worker : threads_) worker.join();
    threads_.clear();
    scratch.clear();
  }

  WorkQueue<Slot> queue;
  std::size_t unfinished = 0;  // handed over, not yet done; under the queue's mutex
  std::atomic<bool> cancel{false};
  std::unique_ptr<Scratch> main_scratch;  // the calling thread's, for the jobs it runs itself
  std::vector<std::unique_ptr<Scratch>> scratch;

 private:
  static void RunWorker(Workers& workers, Scratch& scratch) {
    QueueLock lock(workers.queue.mutex);
    while (Slot* const slot = NextJob(workers.queue, lock)) {
      lock.unlock();
      TakeAhead(*slot, scratch, workers.cancel);
      lock.lock();
      slot->done.store(true, std::memory_order_release);
      --workers.unfinished;
      SayDone(workers.queue);
    }
  }

 public:
  // The ahead part's one boundary: whatever it throws is kept for the main thread.
  static void TakeAhead(Slot& slot, Scratch& scratch, const std::atomic<bool>& cancel) {
    try {
      slot.ahead = RunAhead(slot.job, scratch, cancel);
    } catch (...) {
      slot.ahead = Ahead::kFailed;
      slot.failure = std::current_exception();
    }
  }

 private:
  std::vector<Thread> threads_;
  platform::Block room_;  // held only while the workers start
};

// The bounds of a run: jobs handed over and not yet done (each may hold files and buffers), and
// jobs waiting to be committed (each holds its lines).
struct RunBounds {
  std::size_t in_flight = 32;
  std::size_t waiting = 8192;
};

template <typename Program>
struct OrderedRun {
  static_assert(OrderedProgram<Program>, "a program of the ordered run (ordered/contract.h)");
  using Slot = OrderedSlot<Program>;

  OrderedRun(Program& run_program, Workers<Program>* run_workers, RunBounds run_bounds)
      : program(run_program), workers(run_workers), bounds(run_bounds) {
    if (workers != nullptr) main_scratch = workers->main_scratch.get();
    if (workers != nullptr && (workers->empty() || bounds.in_flight == 0)) workers = nullptr;
  }
  OrderedRun(const OrderedRun&) = delete;
  OrderedRun& operator=(const OrderedRun&) = delete;
  // Nothing may still be on a worker when the slots go.
  ~OrderedRun() {
    WaitForAll();
    SetAlone(true);
  }

  Program& program;
  Workers<Program>* workers;  // null: serial, from the start or since a failure event
  RunBounds bounds;
  std::deque<std::unique_ptr<Slot>> window;  // input order, not yet committed
  // The main thread's scratch: the workers' main_scratch, or without workers made when first
  // needed.
  typename Program::Scratch* main_scratch = nullptr;
  std::unique_ptr<typename Program::Scratch> scratch;
  bool fatal_file_size = true;     // the file-size signal acts as it did when the run began
  bool short_of_memory = false;    // a preparation ran out of memory with workers about
  std::size_t replay_written = 0;  // pieces the job done again wrote before its failure event

  // ---- the run

  // Prepares, runs and commits every job of the input; kStopped when a stop request ended it.
  RunEnd Run() {
    for (;;) {
      if (platform::StopRequested()) return Stop();
      const Turn turn = window.empty() ? Turn::kFront : Turn::kAhead;
      std::unique_ptr<Slot> slot = NewSlot();
      if (!slot) {
        // Memory ran short with the workers about: once what runs is committed, the rest goes
        // serially, with the workers' stacks and scratch freed.
        if (!Settle()) continue;
        GoSerialForMemory();
        continue;
      }
      // A job done again after a failure event does not repeat the lines it wrote then.
      slot->job.said.written = replay_written;
      Next next = Next::kReadAgainAtFront;
      if (turn == Turn::kFront) {
        SetAlone(true);
        next = PrepareAtFront(*slot);
        ORDERED_EXPECT(next != Next::kReadAgainAtFront);  // only ever ahead (rule 2)
      } else {
        next = PrepareAhead(*slot);
      }
      if (next == Next::kEnd) {
        if (!Settle()) continue;  // a failure event went back into the input
        SetAlone(true);
        return platform::StopRequested() ? Stop() : RunEnd::kCompleted;
      }
      if (next == Next::kReadAgainAtFront) {
        // Taken again once everything before it is committed; a failure event on the way goes
        // further back, to where the serial run meets the failure.
        // The input goes back once the jobs before it are committed, so that a failure in going
        // back is met as the serial run would meet a failure there: with nothing left
        // uncommitted before it. A stop request that leaves jobs in the window goes back from
        // the first of them instead.
        Undo(program, slot->job, Undoing::kReplay);
        program.state = slot->before;
        if (!Settle() && !window.empty()) continue;
        Restore(program, program.state);
        if (short_of_memory && window.empty()) GoSerialForMemory();
        continue;
      }
      replay_written = 0;
      if (workers == nullptr || turn == Turn::kFront) {
        if (!RunHere(std::move(slot), next)) return Stop();
        continue;
      }
      Enter(std::move(slot), next);
      if (!CommitReady() && platform::StopRequested()) return Stop();
      KeepBounded();
    }
  }

 private:
  // ---- preparing

  // A slot for the next job, with the state before it; null when memory runs short while there
  // are workers (without them that is the serial run's failure, and escapes).
  std::unique_ptr<Slot> NewSlot() {
    try {
      auto slot = std::make_unique<Slot>();
      slot->before = program.state;
      return slot;
    } catch (const std::bad_alloc&) {
      if (workers == nullptr) throw;
    }
    return nullptr;
  }

  Next PrepareAhead(Slot& slot) {
    try {
      return Prepare(program, slot.job, Turn::kAhead);
    } catch (const ConsoleFailure&) {
      throw;  // a preparation writes nothing: not reached
    } catch (const std::bad_alloc&) {
      // Memory ran short with the workers' stacks and buffers taken: once what runs is
      // committed, the rest goes serially.
      short_of_memory = true;
      return Next::kReadAgainAtFront;
    } catch (...) {
      return Next::kReadAgainAtFront;
    }
  }

  // At the front, nothing runs alongside: what the preparation throws is the serial run's.
  Next PrepareAtFront(Slot& slot) {
    try {
      return Prepare(program, slot.job, Turn::kFront);
    } catch (const ConsoleFailure&) {
      Undo(program, slot.job, Undoing::kAbandon);
      throw;
    } catch (const std::bad_alloc&) {
      if (workers == nullptr) throw;
      Undo(program, slot.job, Undoing::kReplay);
      GoSerialForMemory();
      BackTo(slot.before);
      slot.job = typename Program::Job{};  // prepared afresh from the input
      slot.job.said.written = replay_written;
      return PrepareAtFront(slot);
    }
  }

  // ---- a job run right here, at the front

  // The job's first lines, its effects, again its preparation while it asks for one, and its
  // commit; false after a stop request cut it short.
  bool RunHere(std::unique_ptr<Slot> slot, Next next) {
    for (;;) {
      ORDERED_EXPECT(next == Next::kAhead || next == Next::kCommit);
      if (next == Next::kCommit) break;
      if (!WriteFirstLines(*slot)) return false;
      if (workers != nullptr && next == Next::kAhead) {
        // At the front with workers: the effects go to a worker all the same, so that the next
        // jobs can be prepared meanwhile.
        Enter(std::move(slot), next);
        return true;
      }
      if (main_scratch == nullptr) {
        scratch = std::make_unique<typename Program::Scratch>();
        main_scratch = scratch.get();
      }
      Workers<Program>::TakeAhead(*slot, *main_scratch, NoCancel());
      if (slot->failure) std::rethrow_exception(slot->failure);
      if (slot->ahead == Ahead::kStopped) {
        Undo(program, slot->job, Undoing::kAbandon);
        return false;
      }
      if (slot->ahead != Ahead::kPrepareAgainAtFront) break;
      next = PrepareAtFront(*slot);
    }
    if (!WriteFirstLines(*slot)) return false;
    CommitFront(*slot);
    return true;
  }

  bool WriteFirstLines(Slot& slot) {
    try {
      WriteSaid(program.console, slot.job.said);
    } catch (const ConsoleFailure&) {
      Undo(program, slot.job, Undoing::kAbandon);
      BackTo(slot.before);
      throw;
    }
    return true;
  }

  // ---- jobs alongside

  void Enter(std::unique_ptr<Slot> slot, Next next) {
    ORDERED_EXPECT(workers != nullptr);
    ORDERED_EXPECT(next == Next::kAhead || next == Next::kCommit);
    Slot& entered = *slot;
    window.push_back(std::move(slot));
    if (next == Next::kAhead) HandOver(entered);
  }

  void HandOver(Slot& slot) {
    ORDERED_EXPECT(workers != nullptr && slot.done.load(std::memory_order_relaxed));
    SetAlone(false);
    bool wake = false;
    {
      const std::lock_guard lock(workers->queue.mutex);
      slot.done.store(false, std::memory_order_relaxed);
      ++workers->unfinished;
      wake = QueueJob(workers->queue, slot);
    }
    if (wake) WakeWorker(workers->queue);
  }

  void WaitFor(const Slot& slot) {
    if (slot.done.load(std::memory_order_acquire)) return;
    ORDERED_EXPECT(workers != nullptr);  // only a worker can finish it
    QueueLock lock(workers->queue.mutex);
    BeginWaiting(workers->queue);
    while (!slot.done.load(std::memory_order_acquire)) workers->queue.finished.wait(lock);
    EndWaiting(workers->queue);
  }

  void WaitForAll() {
    for (const std::unique_ptr<Slot>& slot : window) WaitFor(*slot);
  }

  // Waits while the workers hold as many jobs as the bound allows, and while the window is full.
  void KeepBounded() {
    for (;;) {
      if (workers == nullptr || window.empty()) return;
      bool room = window.size() < bounds.waiting;
      if (room) {
        QueueLock lock(workers->queue.mutex);
        if (workers->unfinished >= bounds.in_flight) {
          BeginWaiting(workers->queue);
          while (workers->unfinished >= bounds.in_flight) workers->queue.finished.wait(lock);
          EndWaiting(workers->queue);
        }
      } else {
        WaitFor(*window.front());
      }
      if (!CommitReady()) return;
      if (room) return;
    }
  }

  // Commits the done jobs at the front. False when it stopped at something other than a job still
  // running: a stop request, or a failure event (handled: the run goes on serially from it).
  bool CommitReady() {
    while (!window.empty()) {
      if (platform::StopRequested()) return false;
      Slot& front = *window.front();
      if (!front.done.load(std::memory_order_acquire)) return true;
      if (front.ahead == Ahead::kFailed || front.ahead == Ahead::kStopped) {
        if (front.ahead == Ahead::kStopped && platform::StopRequested()) return false;
        Rewind();
        return false;
      }
      if (front.ahead == Ahead::kPrepareAgainAtFront) {
        if (!FrontAgain(front)) return false;
        continue;
      }
      CommitWindowFront();
    }
    return true;
  }

  // The front job asked to be prepared again now that everything before it is committed. True
  // when it is dealt with (committed or handed over again).
  bool FrontAgain(Slot& front) {
    front.ahead = Ahead::kDone;
    Next next = Next::kCommit;
    try {
      next = Prepare(program, front.job, Turn::kFront);
    } catch (const ConsoleFailure&) {
      Abandon(0);
      throw;
    } catch (...) {
      // A run-wide failure at the front: the jobs after it were never reached serially.
      Abandon(1);
      throw;
    }
    ORDERED_EXPECT(next == Next::kAhead || next == Next::kCommit);  // at the front (rule 4)
    if (next == Next::kAhead) {
      HandOver(front);
      return true;
    }
    CommitWindowFront();
    return true;
  }

  // Commits the window's front job: its first lines (a console failing there undoes it and every
  // job after it), then its last lines and counts.
  void CommitWindowFront() {
    ORDERED_EXPECT(!window.empty() && window.front()->done.load(std::memory_order_acquire));
    Slot& front = *window.front();
    try {
      WriteSaid(program.console, front.job.said);
    } catch (const ConsoleFailure&) {
      Abandon(0);
      throw;
    }
    CommitFront(front);
  }

  // The job's last lines and counts; a console failing there keeps its effects.
  void CommitFront(Slot& front) {
    const bool in_window = !window.empty() && window.front().get() == &front;
    try {
      Conclude(program, front.job);
    } catch (...) {
      if (in_window) Abandon(1);
      throw;
    }
    if (in_window) window.pop_front();
  }

  // Commits everything in the window. False when a failure event sent the run back into its
  // input, or a stop request came.
  bool Settle() {
    for (;;) {
      if (window.empty()) return true;
      if (workers != nullptr) WaitFor(*window.front());
      if (!CommitReady()) return false;
    }
  }

  // ---- going back

  // A failure event at the front: every job from it on is undone and the rest runs serially.
  void Rewind() {
    ORDERED_EXPECT(!window.empty());
    replay_written = window.front()->job.said.written;
    UndoFrom(0, Undoing::kReplay);
    workers = nullptr;
    SetAlone(true);
  }

  void BackTo(const typename Program::State& state) {
    program.state = state;
    Restore(program, program.state);
  }

  // Waits for every job handed over, undoes the window's jobs from `first` on (the latest first)
  // and goes back to the state before the first of them.
  void UndoFrom(std::size_t first, Undoing undoing) {
    if (workers != nullptr) workers->cancel = true;
    WaitForAll();
    if (workers != nullptr) workers->cancel = false;
    if (first < window.size()) {
      for (std::size_t i = window.size(); i-- > first;) Undo(program, window[i]->job, undoing);
      const typename Program::State state = window[first]->before;
      window.erase(window.begin() + static_cast<std::ptrdiff_t>(first), window.end());
      BackTo(state);
    }
  }

  // The run ends here: a failure in going back (to the input's position) matters no more, and
  // must not hide the failure or the stop that ends it.
  void Abandon(std::size_t first) {
    try {
      UndoFrom(first, Undoing::kAbandon);
    } catch (...) {  // NOLINT(bugprone-empty-catch): see above
    }
  }

  // A stop request: what is done at the front is committed, the rest undone.
  RunEnd Stop() {
    if (workers != nullptr) {
      WaitForAll();
      while (!window.empty() && window.front()->ahead == Ahead::kDone) CommitWindowFront();
    }
    Abandon(0);
    return RunEnd::kStopped;
  }

  // The window is empty: the workers are joined, which frees their stacks and scratch.
  void GoSerialForMemory() {
    short_of_memory = false;
    if (workers == nullptr) return;
    UndoFrom(0, Undoing::kReplay);
    workers->Retire();
    workers = nullptr;
    SetAlone(true);
  }

  // With nothing running alongside, the file-size signal acts as it did when the run began;
  // while jobs run on workers a write past the limit only fails, and its failure event sends
  // the run back to meet the limit serially, where the signal then ends the process as it would
  // have without workers.
  void SetAlone(bool alone) {
    if (fatal_file_size == alone) return;
    fatal_file_size = alone;
    platform::SetFileSizeSignal(alone);
  }

  static const std::atomic<bool>& NoCancel() {
    static const std::atomic<bool> never{false};
    return never;
  }
};

}  // namespace ordered
