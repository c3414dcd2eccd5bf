// The expander's run: the command line, then every matching movie.
#pragma once

#include <span>
#include <string_view>

#include "platform/console.h"

namespace morlap {

// Runs the expander for the arguments after the program name and returns the exit status, 0 on
// every path that returns. Unexpected input/output failures escape as platform::IoFailure and a
// failing console as platform::ConsoleFailure; main reports them.
int RunMorlap(std::span<const std::string_view> arguments, platform::Console& console);

}  // namespace morlap
