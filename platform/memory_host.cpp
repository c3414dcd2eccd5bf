// What tests and fuzzers do with the in-memory host: lay out a tree, script faults, read back
// the tree, the console texts and the calls that were made.
#include "platform/memory_host.h"

#include <stdexcept>
#include <utility>

#include "platform/memory_fs.h"
#include "platform/path.h"

namespace platform::memory {
namespace {

using Lock = std::scoped_lock<HostMutex>;

// The folder a new entry goes into and its name; fixtures that name no such place are wrong.
std::pair<NodeId, std::string> PlaceFor(State& state, std::string_view path) {
  // "/a/b.txt" splits into folder "/a/" and name "b.txt"; a bare "b.txt" goes into ".", the
  // current folder.
  const std::size_t slash = path.rfind('/');
  const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // The slash stays on the folder part, so that "/x" yields "/" and not an empty path, which
  // MakeFolders would start from the current folder.
  const std::string_view folder = slash == std::string_view::npos ? "." : path.substr(0, slash + 1);
  const NodeId parent = MakeFolders(state, folder);
  // A path that ends in "/" has an empty name and is refused here. Parents made by then stay in
  // the tree.
  if (parent == kNoNode || name.empty() || name == "." || name == "..") {
    throw std::invalid_argument("no place for a memory host entry at " + std::string(path));
  }
  return {parent, name};
}

// Takes the host's lock itself, and that lock is not recursive, so a caller must not hold it.
NodeId Add(std::string_view path, Entry::Kind kind, std::string bytes) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const auto [parent, name] = PlaceFor(state, path);
  // An existing name is pointed at a new node with a new number. The old node stays in the table,
  // so its other hard links keep the old bytes.
  const NodeId id = AddNode(state, parent, name, kind);
  state.nodes.at(id).bytes = std::move(bytes);
  return id;
}

// Links are recorded with their target and not followed, so a cycle of links cannot make this
// recurse forever. With b/c.txt below the folder, the keys are "b" and "b/c.txt".
void SnapshotBelow(const State& state, NodeId folder, const std::string& prefix, Tree& tree) {
  for (const auto& [name, id] : state.nodes.at(folder).children) {
    const Node& node = state.nodes.at(id);
    tree[prefix + name] = {node.kind, node.kind == Entry::Kind::kFolder ? "" : node.bytes, id};
    if (node.kind == Entry::Kind::kFolder) SnapshotBelow(state, id, prefix + name + "/", tree);
  }
}

}  // namespace

// Also puts back one processor and seed 0, so SetProcessors and SetSchedule belong after it.
void Reset() {
  State& state = TheState();
  const Lock lock(state.mutex);
  Clear(state);
}

void AddFolder(std::string_view path) {
  State& state = TheState();
  const Lock lock(state.mutex);
  if (MakeFolders(state, path) == kNoNode) {
    throw std::invalid_argument("no place for a memory host folder at " + std::string(path));
  }
}

void AddFile(std::string_view path, std::string_view bytes) {
  Add(path, Entry::Kind::kFile, std::string(bytes));
}

void AddLink(std::string_view path, std::string_view target) {
  Add(path, Entry::Kind::kLink, std::string(target));
}

void AddSpecial(std::string_view path) { Add(path, Entry::Kind::kSpecial, {}); }

void AddHardLink(std::string_view existing, std::string_view path) {
  State& state = TheState();
  const Lock lock(state.mutex);
  // The last link is not followed: a hard link to a symbolic link names the link itself.
  const Found found = Lookup(state, existing, false);
  if (found.node == kNoNode || state.nodes.at(found.node).kind == Entry::Kind::kFolder) {
    throw std::invalid_argument("no file to link at " + std::string(existing));
  }
  const auto [parent, name] = PlaceFor(state, path);
  // Entered directly, as AddNode would make a second node; both names now share one number and one
  // set of bytes.
  state.nodes.at(parent).children[name] = found.node;
}

void SetProcessors(unsigned processors) {
  State& state = TheState();
  const Lock lock(state.mutex);
  state.processors = processors;
}

// Needs no host lock, as the seed belongs to the scheduler and not to State.
void SetSchedule(std::uint64_t seed) { schedule::Reseed(seed); }

void SetCurrentFolder(std::string_view path) {
  // Kept folded, as a real host's current directory is.
  const std::string full = FullPath(path);
  // Locked only after FullPath, since a host call made in there would wait for this same lock.
  State& state = TheState();
  const Lock lock(state.mutex);
  const Found found = Lookup(state, full, true);
  if (found.node == kNoNode || state.nodes.at(found.node).kind != Entry::Kind::kFolder) {
    throw std::invalid_argument("no memory host folder at " + std::string(path));
  }
  // The path is stored, not the node: each relative lookup walks it again and fails with ENOENT
  // once it leads nowhere.
  state.current_folder = full;
}

std::string CurrentFolder() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.current_folder;
}

// A missing folder gives the same empty tree as an empty one.
Tree Snapshot(std::string_view folder) {
  State& state = TheState();
  const Lock lock(state.mutex);
  Tree tree;
  const Found found = Lookup(state, folder, true);
  if (found.node != kNoNode && state.nodes.at(found.node).kind == Entry::Kind::kFolder) {
    SnapshotBelow(state, found.node, "", tree);
  }
  return tree;
}

std::string FileBytes(std::string_view path) {
  State& state = TheState();
  const Lock lock(state.mutex);
  const Found found = Lookup(state, path, true);
  return found.node == kNoNode ? std::string() : state.nodes.at(found.node).bytes;
}

std::string ConsoleText() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.console;
}

std::string ErrorStreamText() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.errors;
}

// Replaces the whole script but not the counts: after two opens of a name, a fault on its first
// open no longer fires. If two faults name the same call, the earlier one in the list wins.
void SetFaults(std::vector<Fault> faults) {
  State& state = TheState();
  const Lock lock(state.mutex);
  state.faults = std::move(faults);
}

std::vector<Call> Calls() {
  State& state = TheState();
  const Lock lock(state.mutex);
  std::vector<Call> kinds;
  for (const CallMade& made : state.calls) kinds.push_back(made.call);
  return kinds;
}

// Calls that a fault made fail are in the log too, as NextCall records a call before it looks at
// the script.
std::vector<CallMade> CallLog() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.calls;
}

// Only one earlier run is kept, so two resets in a row leave this empty.
std::vector<CallMade> CallsBeforeReset() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.calls_before_reset;
}

// Shortened transfers are listed as well, with error 0.
std::vector<FiredFault> FiredFaults() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.fired;
}

std::vector<FiredFault> FiredBeforeReset() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.fired_before_reset;
}

std::size_t OpenFileCount() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.open_files.size();
}

std::vector<std::string> UnclosedFiles() {
  State& state = TheState();
  const Lock lock(state.mutex);
  return state.unclosed;
}

}  // namespace platform::memory
