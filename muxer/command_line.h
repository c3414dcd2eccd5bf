// The muxer's command line: morlap-mkv [OPTIONS] MOVIE...
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "muxer/frame_timing.h"

namespace morlap_mkv {

struct Flags {
  std::optional<std::string> output_folder;  // -o DIR; else beside each movie
  bool force = false;                        // -f: an existing NAME.mkv is replaced
  unsigned fps = kDefaultFps;                // frames a second of a movie without sound
  bool help = false;
  bool version = false;
  std::vector<std::string> movies;
};

constexpr unsigned kMostFps = 1000;

// The flags, or the line that says what is wrong with the command line.
struct ReadResult {
  Flags flags;
  std::optional<std::string> error;
};
ReadResult ReadFlags(std::span<const std::string_view> arguments);

// The text of --help, one string with "\n" between its lines.
std::string HelpText();

}  // namespace morlap_mkv
