// The expander's run sequence.
#include "expander/morlap.h"

#include <optional>
#include <string>

#include "expander/movie_matches.h"

namespace morlap {
namespace {

constexpr std::string_view kIncorrectParameters = "Incorrect number of parameters";

}  // namespace

int RunMorlap(std::span<const std::string_view> arguments, platform::Console& console) {
  const std::optional<std::string_view> pattern = ReadPattern(arguments);
  if (!pattern) {
    platform::WriteLine(console, kIncorrectParameters);
    return 0;
  }
  ExpandMatches(std::string(*pattern), console);
  return 0;
}

}  // namespace morlap
