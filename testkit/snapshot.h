// A snapshot of a folder tree: every entry below a folder, by its path relative to it, so that a
// check can hold what a run left behind against what it must leave. Links and other special
// files show as `kOther` (never followed), so a run that made one where a file belongs is seen.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testkit {

struct Entry {
  enum class Kind { kFolder, kFile, kOther };
  Kind kind = Kind::kFile;
  std::string bytes;  // a file's contents; empty for the other kinds
  bool operator==(const Entry&) const = default;
};

using Tree = std::map<std::string, Entry>;

Tree Snapshot(const std::filesystem::path& folder);

Entry File(std::string bytes);
Entry Folder();

}  // namespace testkit
