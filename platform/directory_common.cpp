// Directory operations that every host does the same way on top of its own lookup.
#include "platform/directory.h"
#include "platform/host.h"
#include "platform/path.h"

namespace platform {

std::string ResolvePath(const std::string& root, std::initializer_list<std::string_view> parts,
                        FolderSnapshots& snapshots) {
  std::string path = root;
  bool first = true;
  for (const std::string_view part : parts) {
    if (!first) path += kSeparator;
    first = false;
    path += SpellingOnDisk(path, part, snapshots);
  }
  return path;
}

}  // namespace platform
