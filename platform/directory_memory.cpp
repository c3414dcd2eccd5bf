// Directory enumeration of the in-memory host, with the POSIX host's rules: names are
// case-sensitive and kept in byte order, links are followed to tell folders from files.
#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/host.h"
#include "platform/memory_fs.h"

namespace platform {
namespace {

using memory::Entry;

// The folder node a directory prefix names ("" for the current one), or none.
const memory::Node* FolderAt(const memory::State& state, const std::string& directory) {
  const memory::Found found = memory::Lookup(state, directory.empty() ? "." : directory, true);
  if (found.node == memory::kNoNode) return nullptr;
  const memory::Node& node = state.nodes.at(found.node);
  return node.kind == Entry::Kind::kFolder ? &node : nullptr;
}

// A directory prefix without its last separator, so that a listing's call is named by the
// folder's own name ("." for the current one).
std::string FolderName(const std::string& directory) {
  if (directory.empty()) return ".";
  return directory.size() > 1 && directory.back() == '/' ? directory.substr(0, directory.size() - 1)
                                                         : directory;
}

bool IsFolder(const memory::State& state, const std::string& path) {
  const memory::Found found = memory::Lookup(state, path, true);
  return found.node != memory::kNoNode && state.nodes.at(found.node).kind == Entry::Kind::kFolder;
}

}  // namespace

std::vector<std::string> FindMatches(const std::string& directory, std::string_view pattern) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  // As on disk: a name without wildcards is looked up as spelled before the folder is listed.
  if (pattern.find_first_of("*?") == std::string_view::npos) {
    const std::string path = directory + std::string(pattern);
    if (memory::Lookup(state, path, true).node != memory::kNoNode && !IsFolder(state, path)) {
      return {std::string(pattern)};
    }
  }
  std::vector<std::string> names;
  const memory::Node* folder = FolderAt(state, directory);
  if (folder == nullptr) return names;
  // A folder that cannot be listed matches nothing, as on the POSIX host.
  if (memory::NextCall(state, memory::Call::kLookup, FolderName(directory), 0).error != 0) {
    return names;
  }
  for (const auto& [name, id] : folder->children) {
    if (MatchesWildcard(pattern, name) && !IsFolder(state, directory + name)) {
      names.push_back(name);
    }
  }
  return names;
}

std::string SpellingOnDisk(const std::string& directory, std::string_view part,
                           FolderSnapshots& snapshots) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  // The look at the name as spelled is no failable call here: where it fails on a real host the
  // folder's listing decides, and that may name another file of the same folded spelling, which
  // the fuzzers' models do not follow. A folder that cannot be listed holds no other spelling for
  // the rest of the run.
  if (memory::Lookup(state, directory + std::string(part), false).node != memory::kNoNode) {
    return std::string(part);
  }
  const auto [snapshot, first_use] = snapshots.folders.try_emplace(directory);
  if (first_use) {
    const memory::Node* folder = FolderAt(state, directory);
    if (folder != nullptr &&
        memory::NextCall(state, memory::Call::kLookup, FolderName(directory), 0).error == 0) {
      // The children are in byte order, so the first name of each folded spelling is kept.
      for (const auto& [name, id] : folder->children) {
        snapshot->second.try_emplace(ToUpperAscii(name), name);
      }
    }
  }
  const auto found = snapshot->second.find(ToUpperAscii(part));
  return found == snapshot->second.end() ? std::string(part) : found->second;
}

}  // namespace platform
