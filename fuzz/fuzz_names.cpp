// Fuzz target for the name rules both programs lean on: wildcard matching, held against a plain
// table-filling matcher of its own, and the lexical folding of paths into absolute ones, held
// against the rules any folded path obeys. Input: byte 0 is the length of the pattern, which
// follows; the rest is the name, and also the path to fold.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/directory.h"
#include "platform/path.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// matches[i][j]: the first i pattern characters match the first j name characters.
bool ReferenceMatch(std::string_view pattern, std::string_view name) {
  std::vector<std::vector<bool>> matches(pattern.size() + 1,
                                         std::vector<bool>(name.size() + 1, false));
  matches[0][0] = true;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    const char p = pattern[i - 1];
    matches[i][0] = p == '*' && matches[i - 1][0];
    for (std::size_t j = 1; j <= name.size(); ++j) {
      if (p == '*') {
        matches[i][j] = matches[i - 1][j] || matches[i][j - 1];
      } else {
        matches[i][j] = matches[i - 1][j - 1] && (p == '?' || Upper(p) == Upper(name[j - 1]));
      }
    }
  }
  return matches[pattern.size()][name.size()];
}

void CheckFolding(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return;  // no path holds a NUL
  const std::string full = platform::FullPath(path);
  fuzz::Require(full.starts_with('/'), "a folded path is absolute");
  fuzz::Require(full == "/" || !full.ends_with('/'), "no separator at the end");
  fuzz::Require(full.find("//") == std::string::npos, "no empty component");
  const std::string framed = full + "/";
  fuzz::Require(framed.find("/./") == std::string::npos, "no '.' component");
  fuzz::Require(framed.find("/../") == std::string::npos, "no '..' component");
  fuzz::Require(platform::FullPath(full) == full, "folding a folded path changes nothing");
  if (path.starts_with('/')) {
    fuzz::Require(platform::FullPath(std::string(path) + "/x/..") == full, "x/.. folds away");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzz::AsText({data, size});
  const std::string_view all = input;
  const std::size_t pattern_size =
      all.empty() ? 0 : std::min<std::size_t>(static_cast<std::uint8_t>(all[0]), all.size() - 1);
  const std::string_view pattern = all.substr(all.empty() ? 0 : 1, pattern_size);
  const std::string_view name = all.substr(std::min(all.size(), 1 + pattern_size));
  fuzz::Require(platform::MatchesWildcard(pattern, name) == ReferenceMatch(pattern, name),
                "the two matchers disagree");
  CheckFolding(name);
  return 0;
}
