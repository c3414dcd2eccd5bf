// The state of the in-memory host, shared by its console, directory, file and path parts: a tree
// of numbered nodes (a number is a file's identity, so hard links are two names of one node), the
// open files, the console texts and the fault script. One mutex guards all of it; every primitive
// holds it for the whole of its call, so concurrent callers see each call happen at once. Taking
// it is where the scheduled threads (platform/memory_schedule.h) hand over, so that a run's calls
// come in the same order every time its schedule is the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory_schedule.h"
#include "platform/memory_types.h"

namespace platform::memory {

using NodeId = std::uint64_t;
constexpr NodeId kNoNode = 0;
constexpr NodeId kRoot = 1;
// The kinds of failable calls (kError is the last one).
constexpr std::size_t kCallKinds = static_cast<std::size_t>(Call::kError) + 1;

// Larger files are refused with EFBIG, as under a file-size limit: sizes come from hostile inputs,
// and memory must not depend on them.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 26;

struct Node {
  Entry::Kind kind = Entry::Kind::kFile;
  std::string bytes;                                    // a file's contents, a link's target
  std::map<std::string, NodeId, std::less<>> children;  // a folder's entries, in byte order
  NodeId parent = kNoNode;                              // a folder's parent (itself for the root)
};

struct OpenFile {
  NodeId node = kNoNode;
  std::uint64_t position = 0;
  bool writable = false;
  bool written = false;  // a write or a resize went through on this handle
};

// The host's one lock. Before it is taken the caller may let another scheduled thread run; while
// it is held none does, so each call is whole.
struct HostMutex {
  void lock() {
    schedule::SwitchPoint();
    mutex.lock();
  }
  void unlock() { mutex.unlock(); }
  std::mutex mutex;
};

struct State {
  HostMutex mutex;  // guards every member below
  std::map<NodeId, Node> nodes;
  NodeId next_node = kRoot;
  std::string current_folder = "/";
  std::map<std::intptr_t, OpenFile> open_files;
  std::intptr_t next_handle = 3;
  std::string console;
  std::string errors;
  std::vector<Fault> faults;
  // The calls of each kind on a name so far, by name (found without making a string of it).
  std::map<std::string, std::array<std::uint64_t, kCallKinds>, std::less<>> counts;
  std::vector<CallMade> calls;
  std::vector<CallMade> calls_before_reset;
  std::vector<FiredFault> fired;
  std::vector<FiredFault> fired_before_reset;
  std::vector<std::string> unclosed;  // paths of outputs written and released without a close
  unsigned processors = 1;
};

// The one state of the process; the first call finds it holding only "/".
State& TheState();
// Brings the state back to that beginning (the caller holds the mutex).
void Clear(State& state);

// What a path leads to. When only its last part is missing, `parent` and `name` say where a new
// entry would go.
struct Found {
  NodeId node = kNoNode;
  int error = 0;
  NodeId parent = kNoNode;
  std::string name;
};
Found Lookup(const State& state, std::string_view path, bool follow_last_link);

NodeId AddNode(State& state, NodeId parent, const std::string& name, Entry::Kind kind);
// A node a path leads to, made (with its parents) where missing.
NodeId MakeFolders(State& state, std::string_view path);

// Counts one failable call of kind `call` on the file at `path` (its last part names it) and says
// how it goes: 0 and `size` for a call that goes through, or the scripted error, or 0 and a
// shorter size.
struct Outcome {
  int error = 0;
  std::size_t size = 0;
};
Outcome NextCall(State& state, Call call, std::string_view path, std::size_t size);

// Whether the scheduled thread about to start is refused (a failable call of its own); takes the
// host's lock.
bool RefuseThreadStart();

}  // namespace platform::memory
