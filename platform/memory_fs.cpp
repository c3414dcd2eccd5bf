// The in-memory host's tree: path lookup in the POSIX way (case-sensitive names, "/" between
// parts, "." and "..", symbolic links followed up to a bound) and the counting of failable calls.
#include "platform/memory_fs.h"

#include <algorithm>
#include <cerrno>

namespace platform::memory {
namespace {

// Past this many links in one lookup a real host gives up with ELOOP, whatever the cycle.
constexpr int kMostLinks = 40;

// The next part of `path` (between slashes, never empty), taken off its front; empty when no
// part is left. A lookup is the commonest thing the host does, so the parts are taken one at a
// time rather than gathered.
std::string_view NextPart(std::string_view& path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::size_t end = std::min(path.find('/'), path.size());
  const std::string_view part = path.substr(0, end);
  path.remove_prefix(end);
  return part;
}

// Whether `rest` (what follows a part) holds another part.
bool MorePartsIn(std::string_view rest) {
  return rest.find_first_not_of('/') != std::string_view::npos;
}

Found At(NodeId node) { return {node, 0, kNoNode, {}}; }
Found Failed(int error) { return {kNoNode, error, kNoNode, {}}; }

Found Walk(const State& state, NodeId at, std::string_view path, bool follow_last, int& links);

// One step from folder `at` into `part`; a link is followed relative to that folder.
Found Enter(const State& state, NodeId at, std::string_view part, bool follow, int& links) {
  const Node& folder = state.nodes.at(at);
  if (folder.kind != Entry::Kind::kFolder) return Failed(ENOTDIR);
  if (part == ".") return At(at);
  if (part == "..") return At(folder.parent);
  const auto child = folder.children.find(part);
  if (child == folder.children.end()) return {kNoNode, ENOENT, at, std::string(part)};
  const Node& node = state.nodes.at(child->second);
  if (node.kind != Entry::Kind::kLink || !follow) return At(child->second);
  if (++links > kMostLinks) return Failed(ELOOP);
  return Walk(state, at, node.bytes, true, links);
}

Found Walk(const State& state, NodeId at, std::string_view path, bool follow_last, int& links) {
  if (path.empty()) return Failed(ENOENT);
  if (path.front() == '/') at = kRoot;
  std::string_view rest = path;
  for (std::string_view part = NextPart(rest); !part.empty(); part = NextPart(rest)) {
    const bool last = !MorePartsIn(rest);
    Found step = Enter(state, at, part, !last || follow_last, links);
    if (step.node == kNoNode) {
      // Only a missing last part leaves a place where a new entry could go.
      if (!last) step.parent = kNoNode;
      return step;
    }
    at = step.node;
  }
  if (path.back() == '/' && state.nodes.at(at).kind != Entry::Kind::kFolder) {
    return Failed(ENOTDIR);
  }
  return At(at);
}

}  // namespace

void Clear(State& state) {
  // Fresh containers rather than clear(): what a run allocated is given back, so that a fuzzer
  // counting allocations sees none outlive the run once it resets the host.
  state.nodes = {};
  state.nodes[kRoot] = {Entry::Kind::kFolder, {}, {}, kRoot};
  state.next_node = kRoot + 1;
  state.current_folder.assign(1, '/');
  state.open_files = {};
  state.console = {};
  state.errors = {};
  state.faults = {};
  state.calls_before_reset = std::move(state.calls);
  state.calls = {};
  state.counts = {};
  state.fired_before_reset = std::move(state.fired);
  state.fired = {};
  state.unclosed = {};
  state.processors = 1;
  schedule::Reseed(0);
}

State& TheState() {
  static State state;
  // The first use finds "/" already there, as a program on a real host would.
  static const bool cleared = (Clear(state), true);
  static_cast<void>(cleared);
  return state;
}

Found Lookup(const State& state, std::string_view path, bool follow_last_link) {
  int links = 0;
  NodeId start = kRoot;
  if (path.empty() || path.front() != '/') {
    start = Walk(state, kRoot, state.current_folder, true, links).node;
    if (start == kNoNode) return Failed(ENOENT);
  }
  return Walk(state, start, path, follow_last_link, links);
}

NodeId AddNode(State& state, NodeId parent, const std::string& name, Entry::Kind kind) {
  const NodeId id = state.next_node++;
  Node& node = state.nodes[id];
  node.kind = kind;
  node.parent = kind == Entry::Kind::kFolder ? parent : kNoNode;
  state.nodes.at(parent).children[name] = id;
  return id;
}

NodeId MakeFolders(State& state, std::string_view path) {
  NodeId at = path.starts_with('/') ? kRoot : Lookup(state, ".", true).node;
  std::string_view rest = path;
  for (std::string_view part = NextPart(rest); !part.empty(); part = NextPart(rest)) {
    int links = 0;
    const Found step = Enter(state, at, part, true, links);
    if (step.node != kNoNode) {
      at = step.node;
    } else if (step.error == ENOENT && step.parent != kNoNode) {
      at = AddNode(state, at, std::string(part), Entry::Kind::kFolder);
    } else {
      return kNoNode;
    }
  }
  return at;
}

int TypicalError(Call call) {
  switch (call) {
    case Call::kOpen:
    case Call::kRemove:
    case Call::kLookup:
      return EACCES;
    case Call::kSeek:
      return EINVAL;
    case Call::kCreate:
    case Call::kWrite:
    case Call::kResize:
      return ENOSPC;
    case Call::kConsole:
    case Call::kError:
      return EPIPE;
    case Call::kStart:
      return EAGAIN;
    case Call::kRead:
    case Call::kClose:
    case Call::kSize:
    case Call::kIdentity:
      break;
  }
  return EIO;
}

Outcome NextCall(State& state, Call call, std::string_view path, std::size_t size) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto counted = state.counts.find(name);
  if (counted == state.counts.end()) {
    counted =
        state.counts.emplace(std::string(name), std::array<std::uint64_t, kCallKinds>{}).first;
  }
  const std::uint64_t ordinal = ++counted->second[static_cast<std::size_t>(call)];
  state.calls.push_back({call, std::string(name), ordinal});
  for (const Fault& fault : state.faults) {
    if (fault.at != state.calls.back()) continue;
    const int error = fault.error == kTypicalError ? TypicalError(call) : fault.error;
    state.fired.push_back({fault, error, call, state.console.size()});
    if (error != 0) return {error, 0};
    return {0, size > 1 ? std::clamp<std::size_t>(fault.keep, 1, size - 1) : size};
  }
  return {0, size};
}

}  // namespace platform::memory

namespace platform::memory {

bool RefuseThreadStart() {
  State& state = TheState();
  const std::scoped_lock lock(state.mutex);
  return NextCall(state, Call::kStart, {}, 0).error != 0;
}

}  // namespace platform::memory
