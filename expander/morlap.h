// The expander's run: the command line, then every matching movie.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/console.h"

namespace morlap {

// Runs the expander for the arguments after the program name and returns the exit status, 0 on
// every path that returns. Unexpected input/output failures escape as platform::IoFailure and a
// failing console as platform::ConsoleFailure; main reports them.
// The frame files are written on `threads` threads, or on the machine's default number when none
// is given; the lines and files are the same either way.
int RunMorlap(std::span<const std::string_view> arguments, platform::Console& console,
              std::optional<unsigned> threads = std::nullopt);

// RunMorlap as the program runs it: a failure that nothing else handles ends the run with one
// line on standard error ("Morlap: <what failed>"), after all the standard output written before
// it, and 1.
int RunReportingFailure(std::span<const std::string_view> arguments, platform::Console& console);

// A few writers while this thread reads and decodes: up to four, none with one processor.
unsigned DefaultFrameWriters();

}  // namespace morlap
