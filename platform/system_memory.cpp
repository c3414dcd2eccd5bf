// Processors and media of the in-memory host: as many processors as a test or fuzzer set (one
// unless it did), whose threads run one at a time on the host's schedule, and no optical media.
#include <mutex>

#include "platform/memory_fs.h"
#include "platform/system.h"

namespace platform {

unsigned ProcessorsForWorkers() {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  return state.processors;
}

bool IsOpticalMedia(const std::string& /*path*/) { return false; }

// The in-memory host has no block devices.
bool IsOpticalDrive(const File& /*device*/) { return false; }

// The memory host limits neither open files nor their sizes.
std::size_t OpenFileRoom() { return static_cast<std::size_t>(-1); }

void SetFileSizeSignal(bool /*fatal*/) {}

}  // namespace platform
