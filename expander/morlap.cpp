// The expander's run sequence.
#include "expander/morlap.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "expander/movie_matches.h"
#include "platform/console.h"
#include "platform/system.h"

namespace morlap {
namespace {

constexpr std::string_view kIncorrectParameters = "Incorrect number of parameters";
constexpr unsigned kMostWriters = 4;

}  // namespace

unsigned DefaultFrameWriters() {
  const unsigned processors = platform::ProcessorsForWorkers();
  // Eight processors give 4 and two give 2; a count of one or zero gives 1, which ExpandMatches
  // takes as a run without workers.
  return processors > 1 ? std::min(processors, kMostWriters) : 1;
}

int RunReportingFailure(std::span<const std::string_view> arguments, platform::Console& console) {
  try {
    return RunMorlap(arguments, console);
  } catch (const std::exception& failure) {
    platform::ReportError(std::string("Morlap: ") + failure.what());
    return 1;
  }
}

int RunMorlap(std::span<const std::string_view> arguments, platform::Console& console,
              std::optional<unsigned> threads) {
  const std::optional<std::string_view> pattern = ReadPattern(arguments);
  if (!pattern) {
    platform::WriteLine(console, kIncorrectParameters);
    // A wrong argument count is answered on the console and still ends with status 0; it takes an
    // escaping exception to make RunReportingFailure return 1.
    return 0;
  }
  // A count given by the caller is passed on as it is; kMostWriters caps the default alone.
  ExpandMatches(std::string(*pattern), console, threads ? *threads : DefaultFrameWriters());
  return 0;
}

}  // namespace morlap
