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

bool IsFolder(const memory::State& state, const std::string& path) {
  const memory::Found found = memory::Lookup(state, path, true);
  return found.node != memory::kNoNode && state.nodes.at(found.node).kind == Entry::Kind::kFolder;
}

}  // namespace

std::vector<std::string> FindMatches(const std::string& directory, std::string_view pattern) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  std::vector<std::string> names;
  const memory::Node* folder = FolderAt(state, directory);
  if (folder == nullptr) return names;
  for (const auto& [name, id] : folder->children) {
    if (MatchesWildcard(pattern, name) && !IsFolder(state, directory + name)) {
      names.push_back(name);
    }
  }
  return names;
}

std::string SpellingOnDisk(const std::string& directory, std::string_view part) {
  memory::State& state = memory::TheState();
  const std::scoped_lock lock(state.mutex);
  if (memory::Lookup(state, directory + std::string(part), false).node != memory::kNoNode) {
    return std::string(part);
  }
  const memory::Node* folder = FolderAt(state, directory);
  if (folder == nullptr) return std::string(part);
  // The children are in byte order, so the first folded match is the one a sorted walk finds.
  for (const auto& [name, id] : folder->children) {
    if (EqualsIgnoringCase(part, name)) return name;
  }
  return std::string(part);
}

}  // namespace platform
