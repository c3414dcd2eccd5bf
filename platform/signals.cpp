// The stop requests, through the C library's signal handling, which both hosts share: the
// handler only sets a lock-free flag, the one thing a handler may safely do. The signals are those
// by which a user, a terminal or a shell ends a program: SIGINT (Ctrl+C), SIGTERM (kill, a
// shutdown), and where the host has them SIGHUP (the terminal closed, the session dropped) and
// SIGQUIT (Ctrl+\). A signal that was ignored when the program began (nohup, a background job of
// a shell without job control) stays ignored, as whoever started the program asked.
#include <array>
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

constexpr std::array kStopSignals = {
    SIGINT,
    SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
#if defined(SIGQUIT)
    SIGQUIT,
#endif
};

}  // namespace

void WatchStopSignals() {
  for (const int signal_number : kStopSignals) {
    if (std::signal(signal_number, NoteStopSignal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
  }
}

bool StopRequested() { return stop_signal.load() != 0; }

void EndByStopSignal() {
  const int signal_number = stop_signal.load();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // only if the default action did not end the process
}

}  // namespace platform
