// The current directory of the in-memory host; the path rules themselves are in path_slash.cpp.
#include "platform/host.h"
#include "platform/memory_fs.h"

namespace platform {

int CurrentDirectory(std::string& directory) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  if (const int error = memory::NextCall(state, memory::Call::kLookup, {}, 0).error) return error;
  directory = state.current_folder;
  return 0;
}

}  // namespace platform
