// Switch parsing and the help text of the extractor.
#include "extractor/command_line.h"

#include <array>

#include "platform/ascii.h"
#include "platform/path.h"

namespace korvane {
namespace {

// Turns one switch into its flag, ignoring ASCII case and which lead character it has: "-rol" and
// "/ROL" both give kSelectRol. The argument must not be empty, which ParseSwitches ensures by
// asking IsSwitch first.
SelectionFlags FlagForSwitch(std::string_view argument) {
  const std::string name = platform::ToUpperAscii(argument.substr(1));
  if (name == "ROL") return kSelectRol;
  if (name == "ROQ") return kSelectRoq;
  if (name == "RNR") return kSelectRnr;
  if (name == "XMI") return kSelectXmi;
  if (name == "?") return kHelp;
  return kUnrecognised;
}

constexpr std::array<std::string_view, 12> kHelpText = {
    "",
    "available parameters:",
    "",
    "/?   - Displays this help screen",
    "/ROL - Extract .ROL files",
    "/ROQ - Extract .ROQ files",
    "/RNR - Extract .RNR files",
    "/XMI - Extract .XMI files",
    "",
    "note: By setting and combinating the above switches, you can specifically",
    "      extract certain file types. By default all files, regardless of their",
    "      extension, will be extracted",
};

}  // namespace

// Positions count from 1, the place of the CD path. Where a slash starts absolute paths, "/mnt/cd"
// in first place is therefore a path, while "/ROL" in second place is a switch.
bool IsSwitch(std::string_view argument, std::size_t position) {
  if (argument.starts_with('-') || argument == "/?") return true;
  return argument.starts_with('/') && (position > 1 || !platform::kSlashStartsAbsolutePath);
}

SelectionFlags ParseSwitches(std::span<const std::string_view> arguments) {
  if (arguments.size() == 1) {
    // A lone argument is the CD path, and everything on it is extracted; if it is a switch after
    // all, only help is understood, and the run sequence reports the missing path.
    SelectionFlags flags = kSelectAll;
    if (IsSwitch(arguments[0], 1)) {
      // A lone "-rol" thus counts as unrecognised, not as a selection.
      flags |= FlagForSwitch(arguments[0]) == kHelp ? kHelp : kUnrecognised;
    }
    return flags;
  }
  SelectionFlags flags = 0;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // Flags add up: "/rol /xmi" after the path selects both types. An argument here that is no
    // switch is unrecognised.
    flags |= IsSwitch(arguments[i], i + 1) ? FlagForSwitch(arguments[i]) : kUnrecognised;
  }
  return flags;
}

CommandLine ReadCommandLine(std::span<const std::string_view> arguments) {
  CommandLine command;
  command.flags = ParseSwitches(arguments);
  const bool no_path = arguments.empty() || arguments[0].empty();
  // Help is tested first, so a lone "/?" shows it instead of reporting a missing path, and it also
  // wins over unknown switches.
  if (!no_path && (command.flags & kHelp) != 0) {
    command.task = Task::kShowHelp;
  } else if (no_path || IsSwitch(arguments[0], 1)) {
    command.task = Task::kNoSourcePath;
  } else if ((command.flags & kUnrecognised) != 0) {
    command.task = Task::kUnknownParameters;
  } else {
    command.task = Task::kExtract;
    // Added even if the path already ends in a separator, because OpenCd strips exactly one
    // character to get the path back.
    command.root = std::string(arguments[0]) + platform::kSeparator;
  }
  return command;
}

void PrintHelp(platform::Console& console) {
  for (const std::string_view line : kHelpText) platform::WriteLine(console, line);
}

}  // namespace korvane
