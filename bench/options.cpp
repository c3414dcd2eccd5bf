// Parsing "--name=value" options.
#include "bench/options.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

CommandLine ParseCommandLine(std::span<char*> arguments) {
  CommandLine line;
  // Words and options may be mixed in any order; the words keep theirs.
  for (const std::string argument : arguments) {
    if (!argument.starts_with("--")) {
      line.words.push_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos)
      throw std::invalid_argument("expected --name=value: " + argument);
    // Split at the first "=", so "--out=a=b" sets "out" to "a=b". An option given twice keeps its
    // last value.
    line.options[argument.substr(2, equals - 2)] = argument.substr(equals + 1);
  }
  return line;
}

std::uint64_t NumberOption(const CommandLine& line, const std::string& name,
                           std::uint64_t fallback) {
  const auto found = line.options.find(name);
  if (found == line.options.end()) return fallback;
  std::size_t used = 0;
  // Throws by itself when no digits lead the text, and std::out_of_range when the number is too
  // large. Trailing text shows only in `used`: "12x" uses 2 of 3 characters.
  const std::uint64_t value = std::stoull(found->second, &used, 10);
  if (used != found->second.size()) throw std::invalid_argument("--" + name + " is not a number");
  return value;
}

// Stops at the first unknown name in alphabetical order, as the map is sorted.
void RejectUnknownOptions(const CommandLine& line, std::span<const std::string> known) {
  for (const auto& [name, value] : line.options) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw std::invalid_argument("unknown option --" + name);
    }
  }
}

}  // namespace bench
