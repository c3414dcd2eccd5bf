// Folder snapshots, read entry by entry without following links.
#include "testkit/snapshot.h"

#include "testkit/run_program.h"

namespace testkit {
namespace fs = std::filesystem;

Entry File(std::string bytes) { return {Entry::Kind::kFile, std::move(bytes)}; }

Entry Folder() { return {Entry::Kind::kFolder, {}}; }

Tree Snapshot(const fs::path& folder) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // Lexically: fs::relative would resolve a link and list it under the name of its target.
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink() || !(entry.is_directory() || entry.is_regular_file())) {
      tree[name] = {Entry::Kind::kOther, {}};
    } else if (entry.is_directory()) {
      tree[name] = Folder();
    } else {
      tree[name] = File(ReadFile(entry.path()));
    }
  }
  return tree;
}

}  // namespace testkit
