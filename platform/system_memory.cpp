// Processors and media of the in-memory host: its runs stay serial, so that the Nth failable call
// of a fault script is the same call in every run, and nothing there is optical media.
#include "platform/system.h"

namespace platform {

unsigned ProcessorsForWorkers() { return 1; }

bool IsOpticalMedia(const std::string& /*path*/) { return false; }

// The memory host limits neither open files nor their sizes.
std::size_t OpenFileRoom() { return static_cast<std::size_t>(-1); }

void SetFileSizeSignal(bool /*fatal*/) {}

}  // namespace platform
