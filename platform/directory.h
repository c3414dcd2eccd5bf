// Directory enumeration: wildcard matches for the expander and case-insensitive path resolution
// for the extractor, which reads CDs that may be mounted or copied with lower-case names.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "*" matches any run of characters, "?" exactly one; every other character stands for itself.
// Letters compare ASCII case-insensitively.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The names of the entries of `directory` ("" for the current one) that match `pattern` and are
// not directories (links are followed), as stored on disk, sorted in byte order. Empty when the
// directory cannot be read.
std::vector<std::string> FindMatches(const std::string& directory, std::string_view pattern);

// `root` followed by `parts`, joined by the separator. Where a part does not exist as spelled, it
// is looked up ASCII case-insensitively among the entries of its directory: the first match in
// byte order is used. A part that matches nothing is kept as spelled.
std::string ResolvePath(const std::string& root, std::initializer_list<std::string_view> parts);

}  // namespace platform
