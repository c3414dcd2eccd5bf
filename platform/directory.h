// Directory enumeration: wildcard matches for the expander and case-insensitive path resolution
// for the extractor, which reads CDs that may be mounted or copied with lower-case names.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "*" matches any run of characters, "?" exactly one; every other character stands for itself.
// Letters compare ASCII case-insensitively.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The names of the entries of `directory` ("" for the current one) that match `pattern` and are
// not directories (links are followed), as stored on disk, sorted in byte order. Empty when the
// directory cannot be read. Where names are case-sensitive, a pattern without "*" or "?" that
// names a non-directory exactly is that one match, found without listing the directory.
std::vector<std::string> FindMatches(const std::string& directory, std::string_view pattern);

// The folders that case-insensitive lookups have read in one run, each listed the first time a
// lookup needs it and kept from then on, so that no folder is read twice however many names are
// looked up in it (a CD with lower-case names and thousands of files in its media folder would
// otherwise be listed once per record). Names the run creates later are not in a snapshot. One
// run owns the object and does its lookups on one thread: it is not shared between threads.
struct FolderSnapshots {
  // For each folder as composed: each entry's name upper-cased, and the entry of that folded name
  // that comes first in byte order. A folder that cannot be read has no entries.
  std::map<std::string, std::map<std::string, std::string>> folders;
};

// `root` followed by `parts`, joined by the separator. Where a part does not exist as spelled, it
// is looked up ASCII case-insensitively among the entries of its directory, as `snapshots` holds
// them: the first match in byte order is used. A part that matches nothing is kept as spelled.
std::string ResolvePath(const std::string& root, std::initializer_list<std::string_view> parts,
                        FolderSnapshots& snapshots);

}  // namespace platform
