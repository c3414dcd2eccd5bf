// The current directory of the in-memory host; the path rules themselves are in path_slash.cpp.
#include "platform/host.h"
#include "platform/memory_fs.h"

namespace platform {

std::string CurrentDirectory() {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  return state.current_folder;
}

}  // namespace platform
