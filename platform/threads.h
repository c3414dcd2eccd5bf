// Threads for the programs' small worker pools, with the lock and the signal that guard the state
// a pool shares. On POSIX hosts they are the standard library's. The Windows build must start on
// Windows XP, and the runtime that allows it gives the standard library no threads: there a
// Thread never starts (it throws std::system_error, as a thread without memory for its stack
// would), so every pool is left with the calling thread alone and the programs run serially,
// which is all the Windows build does (ProcessorsForWorkers is 1 there). Its lock then has
// nothing to exclude and its signal nothing to wait for. The code built on the in-memory host
// (KORVANE_SCHEDULED_THREADS) gets that host's scheduled threads instead.
#pragma once

#if defined(_WIN32)

#include <mutex>  // std::unique_lock and std::lock_guard, which need no threads
#include <stdexcept>
#include <system_error>

namespace platform {

struct Mutex {
  void lock() {}
  void unlock() {}
};

struct Condition {
  // Called while what it waits for does not hold; with the calling thread alone it never will.
  template <typename Lock>
  void wait(Lock& /*lock*/) {
    throw std::logic_error("a wait for another thread where no thread can start");
  }
  void notify_one() {}
  void notify_all() {}
};

struct Thread {
  template <typename Function, typename... Arguments>
  explicit Thread(Function&& /*function*/, Arguments&&... /*arguments*/) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "this build starts no threads");
  }
  void join() {}
};

}  // namespace platform

#elif defined(KORVANE_SCHEDULED_THREADS)

// The in-memory host's threads, which run one at a time on a schedule (tests and fuzzers).
#include "platform/memory_threads.h"

#else

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

using Mutex = std::mutex;
using Condition = std::condition_variable;
using Thread = std::thread;

}  // namespace platform

#endif
