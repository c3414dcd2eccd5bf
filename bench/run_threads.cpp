// bench_threads: runs Korvane's or Morlap's library with a chosen number of threads (and, for
// Korvane, copy method), printing to standard output as the programs do. The programs themselves
// take no such option; this is how the benchmark gets a row per thread count.
//
//   bench_threads korvane <threads> <kernel|buffered> <cd path> [switches...]
//   bench_threads morlap <threads> <pattern>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "expander/morlap.h"
#include "extractor/korvane.h"
#include "platform/failure.h"

namespace {

int Usage() {
  std::cerr << "usage: bench_threads korvane <threads> <kernel|buffered> <cd> [switches...]\n"
               "       bench_threads morlap <threads> <pattern>\n";
  return 2;
}

int RunKorvane(unsigned threads, std::string_view method, std::vector<std::string_view> rest) {
  if (method != "kernel" && method != "buffered") return Usage();
  korvane::CopyPlan plan;
  plan.threads = threads;
  plan.method =
      method == "kernel" ? platform::CopyMethod::kKernelFirst : platform::CopyMethod::kBuffered;
  platform::Console console;
  return korvane::RunKorvane(rest, console, plan);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  if (words.size() < 3) return Usage();
  const auto threads =
      static_cast<unsigned>(std::strtoul(std::string(words[1]).c_str(), nullptr, 10));
  platform::IgnoreBrokenPipe();
  try {
    if (words[0] == "korvane" && words.size() >= 4) {
      return RunKorvane(threads, words[2], {words.begin() + 3, words.end()});
    }
    if (words[0] == "morlap") {
      platform::Console console;
      return morlap::RunMorlap({words.begin() + 2, words.end()}, console, threads);
    }
  } catch (const std::exception& failure) {
    std::cerr << "bench_threads: " << failure.what() << '\n';
    return 1;
  }
  return Usage();
}
