// Console lines: every message of the programs goes through here, so that the line end is chosen
// in one place and every write reaches the console at once (a line ending in "... " shows before
// the slow step that follows it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The line end of the host's text: "\n" on POSIX systems, "\r\n" on Windows.
extern const std::string_view kLineEnd;

struct Console {
  // When set, text is appended here instead of being written to standard output (tests).
  std::string* capture = nullptr;
  // A captured console takes at most this many bytes; a write past them keeps what fits and
  // fails as a full device does, so that tests can see a console fail part-way.
  std::size_t capture_limit = static_cast<std::size_t>(-1);
};

// Writes text without ending the line. Throws ConsoleFailure when standard output fails.
void Write(Console& console, std::string_view text);
// Writes text and ends the line.
void WriteLine(Console& console, std::string_view text = {});

// One line on standard error; failures there are ignored, as there is nowhere left to report them.
void ReportError(std::string_view text);

// Whether standard error is a terminal that a person watches, where a progress display may go.
bool StandardErrorIsTerminal();
// Text on standard error without a line end (a progress display rewritten in place with "\r");
// failures are ignored as for ReportError.
void ReportProgress(std::string_view text);

// A closed pipe on standard output must turn into a failed write, not a silent death.
void IgnoreBrokenPipe();

}  // namespace platform
