// Threads for the programs' small worker pools, with the lock and the signal that guard the state
// a pool shares. On POSIX hosts the lock and the signal are the standard library's, and a thread
// is started with a small stack of its own size (below). The Windows build must start on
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

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>

namespace platform {

using Mutex = std::mutex;
using Condition = std::condition_variable;

// A worker thread with a small stack of a fixed size, which is had (or not) when the thread
// starts: the default stack of several megabytes is only address space until it is touched, so
// that under an address-space limit a worker that started could find no room for what the run
// needs later. A worker's steps keep their buffers on the heap and call nothing deep.
struct Thread {
  static constexpr std::size_t kStackBytes = std::size_t{256} * 1024;
  // Where the system needs more than kStackBytes for a thread (a large thread-local storage,
  // as the sanitizers' runtimes have), the stack is doubled up to this.
  static constexpr std::size_t kLargestStackBytes = std::size_t{4} << 20;

  // Starts `function(arguments...)` on the new thread; std::system_error when no thread can be
  // had, std::bad_alloc when its call cannot be kept.
  template <typename Function, typename... Arguments>
  explicit Thread(Function&& function, Arguments&&... arguments) {
    using Call = std::tuple<std::decay_t<Function>, std::decay_t<Arguments>...>;
    auto call = std::make_unique<Call>(std::forward<Function>(function),
                                       std::forward<Arguments>(arguments)...);
    Start(&Run<Call>, call.get());
    static_cast<void>(call.release());  // the thread owns it now
  }
  Thread(Thread&& other) noexcept
      : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}
  Thread& operator=(Thread&&) = delete;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread is always joined before it goes, as a std::thread must be.
  ~Thread() {
    if (joinable_) std::terminate();
  }

  void join() {
    if (!joinable_) return;
    const int error = ::pthread_join(handle_, nullptr);
    if (error != 0) throw std::system_error(error, std::generic_category(), "joining a thread");
    joinable_ = false;
  }

 private:
  template <typename Call>
  static void* Run(void* argument) {
    const std::unique_ptr<Call> call(static_cast<Call*>(argument));
    std::apply([](auto& function, auto&... rest) { std::invoke(function, rest...); }, *call);
    return nullptr;
  }

  void Start(void* (*entry)(void*), void* argument) {
    pthread_attr_t attributes;
    int error = ::pthread_attr_init(&attributes);
    for (std::size_t stack = kStackBytes; error == 0; stack *= 2) {
      error = ::pthread_attr_setstacksize(&attributes, stack);
      if (error == 0) error = ::pthread_create(&handle_, &attributes, entry, argument);
      if (error != EINVAL || stack >= kLargestStackBytes) break;
    }
    ::pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "starting a thread");
    joinable_ = true;
  }

  pthread_t handle_{};
  bool joinable_ = false;
};

}  // namespace platform

#endif
