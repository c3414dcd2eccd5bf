// The generators' command lines: a few positional words, then "--name=value" options.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace bench {

struct CommandLine {
  std::vector<std::string> words;
  std::map<std::string, std::string> options;
};

// Throws std::invalid_argument on an option without "=".
CommandLine ParseCommandLine(std::span<char*> arguments);

// The option as a whole number, or `fallback` when it is absent. Throws std::invalid_argument
// when it is not a number, and on options the program does not know.
std::uint64_t NumberOption(const CommandLine& line, const std::string& name,
                           std::uint64_t fallback);
void RejectUnknownOptions(const CommandLine& line, std::span<const std::string> known);

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

}  // namespace bench
