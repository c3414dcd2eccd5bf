// The stop requests, through the C library's signal handling, which both hosts share: the
// handler only sets a lock-free flag, the one thing a handler may safely do.
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/system.h"

namespace platform {
namespace {

// The signal that arrived, 0 before any. Written by the handler, read by every thread.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteStopSignal(int signal_number) { stop_signal.store(signal_number); }

}  // namespace

void WatchStopSignals() {
  std::signal(SIGINT, NoteStopSignal);
  std::signal(SIGTERM, NoteStopSignal);
}

bool StopRequested() { return stop_signal.load() != 0; }

void EndByStopSignal() {
  const int signal_number = stop_signal.load();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // only if the default action did not end the process
}

}  // namespace platform
