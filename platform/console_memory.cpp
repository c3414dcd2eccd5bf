// Console lines of the in-memory host: standard output and standard error are texts in memory,
// lines end in "\n" as on POSIX systems, and each write to either is a failable call.
#include <algorithm>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/memory_fs.h"

namespace platform {

const std::string_view kLineEnd = "\n";

int WriteToStandardOutput(std::string_view text) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  // A short write is retried with the rest, as the POSIX host's loop does.
  while (!text.empty()) {
    const memory::Outcome outcome =
        memory::NextCall(state, memory::Call::kConsole, {}, text.size());
    if (outcome.error != 0) return outcome.error;
    state.console.append(text.substr(0, outcome.size));
    text.remove_prefix(outcome.size);
  }
  return 0;
}

// A line on standard error is one write; a failed one loses what is left of it, as nothing is
// left to report it on.
void ReportError(std::string_view text) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  std::string line(text);
  line.append(kLineEnd);
  std::string_view rest = line;
  while (!rest.empty()) {
    const memory::Outcome outcome = memory::NextCall(state, memory::Call::kError, {}, rest.size());
    if (outcome.error != 0) return;
    state.errors.append(rest.substr(0, outcome.size));
    rest.remove_prefix(outcome.size);
  }
}

void IgnoreBrokenPipe() {
  // There is no signal to ignore: a failed console write is always reported as EPIPE.
}

// Standard error here is a text that tests read back, never a terminal.
bool StandardErrorIsTerminal() { return false; }

void ReportProgress(std::string_view text) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  if (memory::NextCall(state, memory::Call::kError, {}, text.size()).error == 0) {
    state.errors.append(text);
  }
}

}  // namespace platform
