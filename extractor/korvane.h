// The extractor's run: banner, command line, the two catalogue files, extraction.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "extractor/extract_files.h"
#include "platform/console.h"

namespace korvane {

// Runs the whole extraction for the arguments after the program name and returns the exit
// status. Every failure of the run is reported on the console and still gives 0; only a failing
// console itself escapes, as platform::ConsoleFailure. The copies follow `plan`, or the machine's
// default for the CD when none is given; the lines and files are the same either way. After a
// stop request the run ends early with 0, and the caller ends the process by the signal.
int RunKorvane(std::span<const std::string_view> arguments, platform::Console& console,
               const std::optional<CopyPlan>& plan = std::nullopt);

// RunKorvane as the program runs it: a failing console is reported on standard error
// ("Korvane: cannot write to standard output: <reason>") and gives 1.
int RunReportingFailure(std::span<const std::string_view> arguments, platform::Console& console);

}  // namespace korvane
