// The expander's command line and input matching: one argument naming a movie or, through "*"
// and "?" in its last component, several; each match is checked for a start block and expanded.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "expander/movie_state.h"
#include "platform/console.h"

namespace morlap {

// The one pattern of the command line (the arguments after the program name), or nothing when
// there is not exactly one.
std::optional<std::string_view> ReadPattern(std::span<const std::string_view> arguments);

// The pattern up to and including its last directory separator; empty when it has none.
std::string DirectoryPrefix(std::string_view pattern);

// Expands every file that matches `pattern`, in byte order of the names, reporting those that are
// missing, not accessible or not movies. Unexpected failures escape as platform::IoFailure. With
// more than one thread the frame files are written on that many; the results are the same.
void ExpandMatches(const std::string& pattern, platform::Console& console, unsigned threads = 1);

// Opens the movie for reading, others kept from writing it; false when it is not a regular file
// or cannot be opened.
bool OpenMovie(const std::string& path, MovieFile& movie_file);

}  // namespace morlap
