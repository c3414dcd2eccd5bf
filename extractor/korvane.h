// The extractor's run: banner, command line, the two catalogue files, extraction.
#pragma once

#include <span>
#include <string_view>

#include "platform/console.h"

namespace korvane {

// Runs the whole extraction for the arguments after the program name and returns the exit
// status. Every failure of the run is reported on the console and still gives 0; only a failing
// console itself escapes, as platform::ConsoleFailure.
int RunKorvane(std::span<const std::string_view> arguments, platform::Console& console);

}  // namespace korvane
