// The ordered run's contract: what a program gives the mechanism (ordered/ordered_run.h), and the
// results its steps return. Both programs run their work this way: a sequence of jobs in input
// order (Korvane's records, Morlap's blocks), each of which may run part of its work ahead on a
// worker while the main thread goes on, and whose lines and counts the main thread commits
// strictly in input order. The serial run is the same mechanism with no workers.
//
// A program is a struct with `Job`, `State` and `Scratch` types, a `console` and a `state`, and
// five steps found by their names next to its types (OrderedProgram below):
//   Prepare(program, job, turn) -> Next       main thread: reads the next input, takes every
//                                             decision, says what comes before the job's effects
//   RunAhead(job, scratch, cancel) -> Ahead   a worker, or the main thread: the job's effects, on
//                                             what the job holds and the worker's own scratch
//   Conclude(program, job)                    main thread, in order: the job's last lines, counts
//   Undo(program, job, undoing)               main thread: takes the job's effects back
//   Restore(program, state)                   main thread: puts the input (and what follows the
//                                             state, such as a file's length) back where `state`
//                                             stood
//
// The rule, all of it:
//   1. `program.state` is everything a preparation changes; the mechanism copies it before every
//      job, so going back to any job is one assignment followed by Restore.
//   2. Prepare at Turn::kAhead takes no effect it cannot undo and writes nothing; it returns
//      Next::kReadAgainAtFront when the job could tell the order (its effects could change what a
//      later preparation finds, or what it finds could have been changed by a job still
//      running). The job is then dropped and undone, the state goes back to before it, and it is
//      read afresh from the input once every job before it is committed. Only Turn::kAhead may
//      return it.
//   3. At Turn::kFront nothing runs before the job uncommitted: Prepare may take effects that
//      cannot be undone (emptying an existing file), once it has written the job's first lines
//      (WriteSaid); what it throws is the serial run's failure.
//   4. RunAhead returns Ahead::kPrepareAgainAtFront when it stopped before any effect it could
//      not undo and needs the front: the same, half-prepared job is given to Prepare again at
//      Turn::kFront, so Prepare must take a job it has prepared before (re-entrant). Ahead::kFailed
//      alongside other jobs is a failure event: every job from it on is undone (the latest
//      first), the state goes back to before it and the rest runs serially, where the failure
//      meets what the serial run meets; serially it is the job's outcome, which Conclude reports.
//      Ahead::kStopped (a stop request, or `cancel` set while others are undone) ends the run
//      serially; whatever RunAhead throws is kept as a failure event too.
//   5. A job's first lines (`job.said`) are written by the mechanism at its commit, or right
//      before its effects when it runs at the front; a failure writing them leaves the job
//      undone. Its last lines (Conclude) are written once its effects are in place; a failure
//      there keeps them.
//   6. With workers, even a job at the front has its effects run on a worker, so that the next
//      jobs can be prepared meanwhile; its first lines are written before it is handed over.
//   7. A stop request, or a console that fails, ends the run: what is done at the front is
//      committed, every job after the last one committed is undone (Undoing::kAbandon).
//   8. Workers share only what the job holds (its files, its slice of the program's buffers),
//      their scratch, and what the program makes safe itself; the mechanism shares the queue,
//      each slot's `done` flag and `cancel` (ordered/ordered_run.h says how).
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/blocks.h"
#include "platform/console.h"

// A precondition of the mechanism or of its contract, checked in debug and sanitized builds (the
// tests and fuzzers run both): a broken one aborts with the condition and its place.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORDERED_EXPECT(condition) \
  ((condition) ? void(0) : ::ordered::BrokenPrecondition(#condition, __FILE__, __LINE__))
#else
#define ORDERED_EXPECT(condition) void(0)
#endif

namespace ordered {

[[noreturn]] inline void BrokenPrecondition(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: ordered run: broken precondition: %s\n", file, line, condition);
  std::abort();
}

// When a job is prepared: kAhead while jobs before it may still be running, kFront once every
// one of them is committed.
enum class Turn { kAhead, kFront };

// What a preparation found.
enum class Next {
  kEnd,               // no input left
  kAhead,             // the job's effects are to be run (RunAhead)
  kCommit,            // the job has no (further) effects: it waits for its turn to be committed
  kReadAgainAtFront,  // drop the job, read it again from the input at the front (rule 2)
};

// How a job's ahead part ended.
enum class Ahead {
  kDone,                 // its effects are in place
  kPrepareAgainAtFront,  // give the same job to Prepare again at the front (rule 4)
  kFailed,               // alongside others a failure event, serially the job's outcome
  kStopped,              // a stop request or a cancel cut it short
};

// Why a job's effects are taken back: to do the job again serially, or for good (a stop, a
// failing console).
enum class Undoing { kReplay, kAbandon };

enum class RunEnd { kCompleted, kStopped };

// One console write of a job; `line_end` ends the line after the text.
struct Piece {
  std::string text;
  bool line_end = true;
};

// What a job says before its effects, in the serial run's console writes (rule 5). `written`
// counts the pieces already written; a job done again after a failure event starts past them.
struct Said {
  std::vector<Piece> pieces;
  std::size_t written = 0;
};

inline void Say(Said& said, std::string text, bool line_end = true) {
  said.pieces.push_back({std::move(text), line_end});
}

// Writes what `said` holds and has not written yet. Jobs at the front call it before an effect
// that cannot be undone.
inline void WriteSaid(platform::Console& console, Said& said) {
  ORDERED_EXPECT(said.written <= said.pieces.size());
  while (said.written < said.pieces.size()) {
    const Piece& piece = said.pieces[said.written];
    if (piece.line_end) {
      platform::WriteLine(console, piece.text);
    } else {
      platform::Write(console, piece.text);
    }
    ++said.written;
  }
}

// A buffer of a scratch, made with it before the first job (so that where memory is short it is
// a worker that is not had, never a job that fails part-way) and never zeroed: every use writes
// before it reads, and pages never touched cost no memory (a platform block, platform/blocks.h).
struct ScratchBuffer {
  explicit ScratchBuffer(std::size_t buffer_size)
      : bytes(platform::TakeBlock(buffer_size)), size(buffer_size) {}
  platform::Block bytes;
  std::size_t size;
  std::span<std::uint8_t> Get(std::size_t wanted) {
    ORDERED_EXPECT(wanted <= size);
    return {bytes.get(), wanted};
  }
};

// The program contract.
template <typename P>
concept OrderedProgram = std::default_initializable<typename P::Job> &&
    std::copyable<typename P::State> && std::default_initializable<typename P::Scratch> &&
    requires(P& program, typename P::Job& job, typename P::Scratch& scratch,
             const std::atomic<bool>& cancel, Turn turn, Undoing undoing,
             const typename P::State& state) {
  { program.state } -> std::same_as<typename P::State&>;
  { program.console } -> std::same_as<platform::Console&>;
  { job.said } -> std::same_as<Said&>;
  { Prepare(program, job, turn) } -> std::same_as<Next>;
  { RunAhead(job, scratch, cancel) } -> std::same_as<Ahead>;
  Conclude(program, job);
  Undo(program, job, undoing);
  Restore(program, state);
};

}  // namespace ordered
