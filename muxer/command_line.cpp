// Reading the muxer's options: short and long forms, values attached or in the next argument,
// "--" before movies whose names start with "-".
#include "muxer/command_line.h"

#include <charconv>

namespace morlap_mkv {
namespace {

// Turns the argument list into a ReadResult in one pass from left to right. ReadFlags splits an
// argument at its first "=", matches it against the options and lets OptionValue fetch a value,
// which may use up the argument after it. The first bad option ends the pass with an error text,
// while the flags read until then stay in the result, so a caller looks at the error first.
// ReadFps changes the rate only when the whole text is a number from 1 to kMostFps.
bool ReadFps(std::string_view text, unsigned& fps) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text such as "25x" stops the conversion early, so the end pointer falls short and the number
  // is refused; empty text and numbers too large for unsigned come back as an error.
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > kMostFps) {
    return false;
  }
  fps = value;
  return true;
}

// The value of an option that takes one: after "=" or attached, or the next argument.
std::optional<std::string_view> OptionValue(std::span<const std::string_view> arguments,
                                            std::size_t& i, std::string_view attached) {
  // An empty attached value counts as none, so "--fps=" followed by "25" reads the same as "--fps
  // 25".
  if (!attached.empty()) return attached;
  if (i + 1 >= arguments.size()) return std::nullopt;
  // Moves the caller's loop index too, so that the value is not read again as an option or a
  // movie; it is taken even when it starts with "-".
  return arguments[++i];
}

}  // namespace

ReadResult ReadFlags(std::span<const std::string_view> arguments) {
  ReadResult result;
  Flags& flags = result.flags;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" and an empty argument are too short to be options and count as movies.
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      flags.movies.emplace_back(argument);
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::string_view attached =
        equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    if (argument == "--") {
      options_end = true;
    } else if (argument == "-f" || argument == "--force") {
      flags.force = true;
    } else if (argument == "-h" || argument == "--help") {
      flags.help = true;
    } else if (argument == "--version") {
      flags.version = true;
    } else if (name == "--output" || argument.starts_with("-o")) {
      const std::optional<std::string_view> value =
          OptionValue(arguments, i, name == "--output" ? attached : argument.substr(2));
      // An empty value can still arrive here as an empty next argument.
      if (!value || value->empty()) {
        result.error = "option " + std::string(name) + " needs a folder";
        return result;
      }
      flags.output_folder = std::string(*value);
    } else if (name == "--fps") {
      const std::optional<std::string_view> value = OptionValue(arguments, i, attached);
      if (!value || !ReadFps(*value, flags.fps)) {
        result.error = "--fps needs a whole number from 1 to " + std::to_string(kMostFps);
        return result;
      }
    } else {
      result.error = "unknown option " + std::string(argument);
      return result;
    }
  }
  // Help and version are complete requests without a movie.
  if (flags.movies.empty() && !flags.help && !flags.version) result.error = "no movie given";
  return result;
}

std::string HelpText() {
  return "Usage: morlap-mkv [OPTIONS] MOVIE...\n"
         "Writes each movie (ROL, ROQ, RNR) as one Matroska file NAME.mkv: its JPEG frames and\n"
         "its sound as they are, in sync. Names may hold the wildcards * and ?.\n"
         "\n"
         "  -o, --output DIR  write the files into DIR instead of beside each movie\n"
         "  -f, --force       replace an existing NAME.mkv\n"
         "      --fps N       frames a second of a movie without sound (default " +
         std::to_string(kDefaultFps) +
         ")\n"
         "  -h, --help        show this text\n"
         "      --version     show the version\n"
         "\n"
         "Exit status: 0 when every movie was written, 1 when any was not, 2 for a bad command\n"
         "line.";
}

}  // namespace morlap_mkv
