// The ordered run's mechanism: the contract it serves, and its whole rule, stand in
// ordered/contract.h. This is how it keeps that rule, as a small state machine over the window
// of jobs not yet committed (input order, the oldest at the front):
//
//   the run, one state at a time (OrderedRun::Phase; `current` is the job it deals with):
//     kPrepare        a new slot, the job prepared at the front when the window is empty, else
//                     ahead   -> kStopping (a stop request), kNoSlot, kEndOfInput, kReadAgain
//                     (Next::kReadAgainAtFront, only ahead), kAtFront (at the front, or with
//                     no workers), kAlongside (ahead, with workers)
//     kNoSlot         no memory for the slot with workers about: the window committed, the
//                     workers retired, the rest serial                       -> kPrepare
//     kEndOfInput     the window committed   -> kPrepare (a failure event went back into the
//                     input), kStopping, kCompleted
//     kReadAgain      the job undone and dropped, the state back to before it; the input put
//                     back there once the window is committed                -> kPrepare
//     kAtFront        Next::kCommit -> kCommitAtFront; else its first lines, then with workers
//                     its effects handed to a worker (it joins the window)   -> kPrepare;
//                     without (or with no memory to hand it over: the workers retired, the rest
//                     serial), run right here -> kCommitAtFront, kAtFront (prepared again on
//                     Ahead::kPrepareAgainAtFront), kStopping (Ahead::kStopped, undone)
//     kCommitAtFront  its first lines, Conclude                              -> kPrepare
//     kAlongside      it joins the window (handed over on Next::kAhead, waits on kCommit); the
//                     done jobs at the front are committed, then the bounds kept
//                     -> kStopping, kPrepare; kReadAgain when there is no memory to enter it
//                     (the rest then serial, as from kNoSlot)
//     kStopping       the done front committed, the rest undone: RunEnd::kStopped
//     kCompleted      RunEnd::kCompleted
//   the window's front (CommitReady, from kAlongside, kEndOfInput, kReadAgain and the bounds),
//   once done: committed (first lines, Conclude); given to Prepare again at the front
//   (Ahead::kPrepareAgainAtFront: committed or handed over again, or, with no memory to hand it
//   over, done again serially from it with the workers retired); or the start of a failure
//   event (Ahead::kFailed, or kStopped with no stop request): every job from it on is undone,
//   the latest first, the state goes back to before it, and the run goes on serially.
//   Whatever a step throws at the front, and a failing console, end the run: the jobs after the
//   last one committed are undone first.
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
  // Joining cannot fail for threads this pool started and has not joined yet; were the system to
  // say otherwise, the workers would outlive the state they use, so the process ends there.
  ~Workers() {
    try {
      Retire();
    } catch (...) {
      std::terminate();
    }
  }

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

  // ---- the run: a state machine over the job being prepared and the window

  // Where the run stands. Each state's step (below, under its name) does its part and returns the
  // state that follows; `current` holds the job between the states that deal with it.
  enum class Phase {
    kPrepare,        // take the next job from the input and prepare it
    kNoSlot,         // no memory for the next job's slot, with workers about
    kEndOfInput,     // Prepare found no input left
    kReadAgain,      // the job prepared ahead is dropped, to be read again at the front
    kAtFront,        // the job at the front: its first lines, then its effects
    kCommitAtFront,  // the job at the front is done: its first and last lines
    kAlongside,      // the job prepared ahead joins the window and goes to a worker
    kStopping,       // a stop request: the done front committed, the rest undone
    kCompleted,      // every job committed
  };

  // Prepares, runs and commits every job of the input; kStopped when a stop request ended it.
  RunEnd Run() {
    try {
      return RunFrom(Phase::kPrepare);
    } catch (...) {
      current.reset();  // the job being dealt with goes before the failure is handled
      throw;
    }
  }

 private:
  std::unique_ptr<Slot> current;   // the job between kPrepare and the state that takes it on
  Next current_next = Next::kEnd;  // what its last preparation found

  // The transitions: each step returns the state that follows.
  RunEnd RunFrom(Phase phase) {
    for (;;) {
      switch (phase) {
        case Phase::kPrepare:
          phase = StepPrepare();
          break;
        case Phase::kNoSlot:
          phase = StepNoSlot();
          break;
        case Phase::kEndOfInput:
          phase = StepEndOfInput();
          break;
        case Phase::kReadAgain:
          phase = StepReadAgain();
          break;
        case Phase::kAtFront:
          phase = StepAtFront();
          break;
        case Phase::kCommitAtFront:
          phase = StepCommitAtFront();
          break;
        case Phase::kAlongside:
          phase = StepAlongside();
          break;
        case Phase::kStopping:
          return Stop();
        case Phase::kCompleted:
          return RunEnd::kCompleted;
      }
    }
  }

  // -> kStopping at a stop request, kNoSlot, kEndOfInput, kReadAgain (only ahead), kAtFront
  //    (at the front, or serially), kAlongside (ahead, with workers).
  Phase StepPrepare() {
    ORDERED_EXPECT(current == nullptr);
    if (platform::StopRequested()) return Phase::kStopping;
    const Turn turn = window.empty() ? Turn::kFront : Turn::kAhead;
    current = NewSlot();
    if (!current) return Phase::kNoSlot;
    // A job done again after a failure event does not repeat the lines it wrote then.
    current->job.said.written = replay_written;
    if (turn == Turn::kFront) {
      SetAlone(true);
      current_next = PrepareAtFront(*current);
      ORDERED_EXPECT(current_next != Next::kReadAgainAtFront);  // only ever ahead (rule 2)
    } else {
      current_next = PrepareAhead(*current);
    }
    if (current_next == Next::kEnd) return Phase::kEndOfInput;
    if (current_next == Next::kReadAgainAtFront) return Phase::kReadAgain;
    replay_written = 0;
    if (workers == nullptr || turn == Turn::kFront) return Phase::kAtFront;
    return Phase::kAlongside;
  }

  // Memory ran short with the workers about: once what runs is committed, the rest goes
  // serially, with the workers' stacks and scratch freed. -> kPrepare
  Phase StepNoSlot() {
    ORDERED_EXPECT(workers != nullptr);
    if (Settle()) GoSerialForMemory();
    return Phase::kPrepare;
  }

  // -> kPrepare when a failure event went back into the input, else kStopping or kCompleted.
  Phase StepEndOfInput() {
    current.reset();
    if (!Settle()) return Phase::kPrepare;
    SetAlone(true);
    return platform::StopRequested() ? Phase::kStopping : Phase::kCompleted;
  }

  // The job is taken again once everything before it is committed; a failure event on the way
  // goes further back, to where the serial run meets the failure. The input goes back once the
  // jobs before it are committed, so that a failure in going back is met as the serial run would
  // meet a failure there: with nothing left uncommitted before it. A stop request that leaves
  // jobs in the window goes back from the first of them instead. -> kPrepare
  Phase StepReadAgain() {
    ORDERED_EXPECT(current != nullptr && !window.empty());
    const std::unique_ptr<Slot> dropped = std::move(current);
    Undo(program, dropped->job, Undoing::kReplay);
    program.state = dropped->before;
    if (!Settle() && !window.empty()) return Phase::kPrepare;
    Restore(program, program.state);
    if (short_of_memory && window.empty()) GoSerialForMemory();
    return Phase::kPrepare;
  }

  // Nothing runs before the job uncommitted. Its first lines, then its effects: with workers on
  // a worker all the same, so that the next jobs can be prepared meanwhile (-> kPrepare), else
  // right here (-> kAtFront again after a new preparation it asked for, kStopping when a stop
  // request cut it short, kCommitAtFront).
  Phase StepAtFront() {
    ORDERED_EXPECT(current != nullptr && window.empty());
    ORDERED_EXPECT(current_next == Next::kAhead || current_next == Next::kCommit);
    if (current_next == Next::kCommit) return Phase::kCommitAtFront;
    WriteFirstLines(*current);
    if (workers != nullptr) {
      try {
        Enter(current, current_next);
        return Phase::kPrepare;
      } catch (const std::bad_alloc&) {
        GoSerialForMemory();  // no room to hand it over: it runs here, and the rest serially
      }
    }
    Slot& slot = *current;
    if (main_scratch == nullptr) {
      scratch = std::make_unique<typename Program::Scratch>();
      main_scratch = scratch.get();
    }
    Workers<Program>::TakeAhead(slot, *main_scratch, NoCancel());
    if (slot.failure) std::rethrow_exception(slot.failure);
    if (slot.ahead == Ahead::kStopped) {
      Undo(program, slot.job, Undoing::kAbandon);
      current.reset();
      return Phase::kStopping;
    }
    if (slot.ahead != Ahead::kPrepareAgainAtFront) return Phase::kCommitAtFront;
    current_next = PrepareAtFront(slot);
    return Phase::kAtFront;
  }

  // -> kPrepare
  Phase StepCommitAtFront() {
    ORDERED_EXPECT(current != nullptr && window.empty());
    WriteFirstLines(*current);
    CommitFront(*current);
    current.reset();
    return Phase::kPrepare;
  }

  // The job joins the window behind the jobs still running; the done ones at the front are
  // committed meanwhile. -> kStopping at a stop request, else kPrepare once the bounds allow.
  Phase StepAlongside() {
    ORDERED_EXPECT(current != nullptr && !window.empty());
    try {
      Enter(current, current_next);
    } catch (const std::bad_alloc&) {
      // No room for it in the window or the queue: it is read again at the front, and from there
      // the run goes serially.
      short_of_memory = true;
      return Phase::kReadAgain;
    }
    if (!CommitReady() && platform::StopRequested()) return Phase::kStopping;
    KeepBounded();
    return Phase::kPrepare;
  }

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

  // ---- the front job's first lines

  // A console failing there undoes the job and puts the input back before it.
  void WriteFirstLines(Slot& slot) {
    try {
      WriteSaid(program.console, slot.job.said);
    } catch (const ConsoleFailure&) {
      Undo(program, slot.job, Undoing::kAbandon);
      BackTo(slot.before);
      throw;
    }
  }

  // ---- jobs alongside

  // The job joins the window, handed over on Next::kAhead. When memory runs short for the window
  // or the queue (std::bad_alloc), nothing is changed: the job is back in `slot`, not run.
  void Enter(std::unique_ptr<Slot>& slot, Next next) {
    ORDERED_EXPECT(workers != nullptr && slot != nullptr);
    ORDERED_EXPECT(next == Next::kAhead || next == Next::kCommit);
    Slot& entered = *slot;
    window.push_back(std::move(slot));
    if (next != Next::kAhead) return;
    try {
      HandOver(entered);
    } catch (const std::bad_alloc&) {
      slot = std::move(window.back());
      window.pop_back();
      throw;
    }
  }

  // Queued first, so that a queue that cannot grow (std::bad_alloc) leaves the slot as it was:
  // done, and no worker owing it.
  void HandOver(Slot& slot) {
    ORDERED_EXPECT(workers != nullptr && slot.done.load(std::memory_order_relaxed));
    SetAlone(false);
    bool wake = false;
    {
      const std::lock_guard lock(workers->queue.mutex);
      wake = QueueJob(workers->queue, slot);
      slot.done.store(false, std::memory_order_relaxed);
      ++workers->unfinished;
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
      try {
        HandOver(front);
      } catch (const std::bad_alloc&) {
        // No room in the queue: done again from it serially, as after a failure event.
        replay_written = front.job.said.written;
        GoSerialForMemory();
        return false;
      }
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
