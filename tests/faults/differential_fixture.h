// Differential runs: the same catalogue or movie handled by the library serially and on several
// threads, in the same folder rebuilt from scratch before each run, under the same limits; what
// each run printed, the failure that ended it and the whole tree it left are compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/faults/fault_fixture.h"

namespace faults {

// What a run may meet: a file-size limit (the full disk of the tests) and a console that takes
// only so many bytes.
struct Limits {
  std::uint64_t file_bytes = 0;  // 0: none
  std::size_t console_bytes = static_cast<std::size_t>(-1);
};

struct Outcome {
  std::string lines;    // what the console took
  std::string failure;  // what ended the run early, if anything did
  Files tree;           // everything below the folder, inputs included
};

// Makes the world of one run below `top`, and the folder the run happens in.
using World = std::function<std::filesystem::path(const std::filesystem::path& top)>;

// Runs Korvane (with `args` after the CD path top/cd) or Morlap (with `args` alone) on a fresh
// world with `threads` threads.
Outcome RunKorvaneOn(const World& world, const std::vector<std::string>& args, unsigned threads,
                     const Limits& limits);
Outcome RunMorlapOn(const World& world, const std::vector<std::string>& args, unsigned threads,
                    const Limits& limits);

// Holds every concurrent run against the serial one, field by field.
void ExpectSameAsSerial(const Outcome& serial, const Outcome& concurrent, unsigned threads);

// Holds the tree a concurrent run left against the serial run's: every file there, with the same
// bytes, and nothing more.
void ExpectSameTree(const Files& serial, const Files& concurrent);

}  // namespace faults
