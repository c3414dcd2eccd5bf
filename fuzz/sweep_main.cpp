// The fault sweep: each input given (a representative catalogue or movie) runs once through a
// whole-run fuzz target on the in-memory host to count its failable calls, then once per call
// and per effect with that call failing (the error typical of the call, EIO, EACCES, ENOSPC,
// EPIPE) or transferring fewer bytes. The target's model checks each run and aborts on a broken
// promise; the sweep then names the input and the fault. It also fails when some kind of call
// the programs make never came up, as then a whole class of faults went untried.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/memory_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using platform::memory::Call;

// The bit of the first input byte that makes a target read a fault script after it (given by
// the build for each target).
constexpr std::uint8_t kFaultFlag = KORVANE_FAULT_FLAG;

// A fault script in the targets' three-byte form: call `number` (from 1), effect `choice`.
std::string WithFault(const std::string& input, std::uint64_t number, unsigned choice,
                      std::uint8_t keep) {
  std::string faulted = input.empty() ? std::string(1, '\0') : input;
  faulted[0] = static_cast<char>(faulted[0] | kFaultFlag);
  const std::uint64_t index = number - 1;
  const std::string script = {static_cast<char>(index & 0xFF),
                              static_cast<char>(choice << 4 | (index >> 8 & 0x0F)),
                              static_cast<char>(keep)};
  return faulted.insert(1, script);
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// The letters that name the kinds of call on the command line, in the order of Call.
constexpr std::string_view kLetters = "ocwrslt";

struct Effect {
  unsigned choice;
  std::uint8_t keep;
};
// The five errors, then short transfers of one byte and of seven.
constexpr Effect kEffects[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {5, 7}};

// Sweeps one input; returns how many runs it made and adds the kinds of call it saw.
std::size_t Sweep(const std::filesystem::path& path, std::set<Call>& kinds) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string input = bytes.str();
  Run(input);
  const std::vector<Call> calls = platform::memory::CallsBeforeReset();
  if (calls.size() > 4096) {
    std::fprintf(stderr, "%s makes more calls than a fault script reaches\n", path.c_str());
    std::exit(1);
  }
  kinds.insert(calls.begin(), calls.end());
  std::size_t runs = 0;
  for (std::uint64_t number = 1; number <= calls.size(); ++number) {
    for (const Effect& effect : kEffects) {
      fuzz::SetContext(path.filename().string() + ": call " + std::to_string(number) + " (" +
                       std::string(1, kLetters[static_cast<std::size_t>(calls[number - 1])]) +
                       ") failing with effect " + std::to_string(effect.choice) + "/" +
                       std::to_string(effect.keep));
      Run(WithFault(input, number, effect.choice, effect.keep));
      ++runs;
    }
  }
  std::printf("%s: %zu calls swept\n", path.filename().c_str(), calls.size());
  return runs;
}

}  // namespace

// Arguments: the kinds of call that must come up (letters o c w r s l t: open, create, write,
// read, resize, close, terminal), then the inputs.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string wanted = argv[1];
  std::set<Call> kinds;
  std::size_t runs = 0;
  for (int i = 2; i < argc; ++i) runs += Sweep(argv[i], kinds);
  for (const char letter : wanted) {
    const auto kind = static_cast<Call>(kLetters.find(letter));
    if (kLetters.find(letter) == kLetters.npos || !kinds.contains(kind)) {
      std::fprintf(stderr, "no call of kind '%c' came up in the sweep\n", letter);
      return 1;
    }
  }
  std::printf("%zu runs with a fault, every one as the model allows\n", runs);
  return 0;
}
