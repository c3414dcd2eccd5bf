// The muxer's run: the command line, then each movie it names (wildcards matched as the expander
// matches them) written as NAME.mkv under a temporary name beside it and renamed when complete.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace morlap_mkv {

constexpr int kAllWritten = 0;
constexpr int kSomeFailed = 1;
constexpr int kBadCommandLine = 2;

// Runs the muxer for the arguments after the program name and returns the exit status. A
// failing standard output escapes as platform::ConsoleFailure.
int RunMorlapMkv(std::span<const std::string_view> arguments, platform::Console& console);

// The Matroska file's name for `movie`: the movie's path without its extension, or in
// `output_folder` its name without the extension, and ".mkv".
std::string OutputPath(const std::string& movie, const std::optional<std::string>& output_folder);

}  // namespace morlap_mkv
