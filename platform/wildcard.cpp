// Wildcard matching shared by every platform: "*" and "?" with ASCII case folding.
#include <cstddef>

#include "platform/ascii.h"
#include "platform/directory.h"

namespace platform {

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Greedy scan that remembers the last "*" and lets it absorb one more character whenever the
  // rest fails to match: linear in practice, never exponential.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ToUpperAscii(pattern[p]) == ToUpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace platform
