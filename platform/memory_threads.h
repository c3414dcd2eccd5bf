// Threads of the in-memory host, which platform/threads.h gives to the code built on that host:
// the programs' code uses them as it uses the standard library's. They run one at a time on the
// host's schedule (platform/memory_schedule.h); starting one is a failable call of the host.
#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <utility>

#include "platform/memory_fs.h"
#include "platform/memory_schedule.h"

namespace platform {

// A thread of the schedule. Like std::thread, it runs a function with arguments (copied), must be
// joined before it is destroyed, and cannot be copied.
struct Thread {
  template <typename Function, typename... Arguments>
  explicit Thread(Function&& function, Arguments&&... arguments)
      : id_(StartScheduled(
            std::bind(std::forward<Function>(function), std::forward<Arguments>(arguments)...))) {
    schedule::SwitchPoint();
  }
  Thread(Thread&& other) noexcept : id_(std::exchange(other.id_, schedule::kNobody)) {}
  Thread& operator=(Thread&&) = delete;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() {
    if (id_ != schedule::kNobody) std::terminate();  // as for a std::thread never joined
  }

  void join() {
    schedule::Join(id_);
    id_ = schedule::kNobody;
  }

 private:
  // Throws std::system_error, as for a thread without memory for its stack, when the host's
  // fault script refuses the start.
  static schedule::ThreadId StartScheduled(std::function<void()> work) {
    if (memory::RefuseThreadStart()) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "the thread cannot start");
    }
    return schedule::Start(std::move(work));
  }

  schedule::ThreadId id_;
};

}  // namespace platform
