// The extractor's command line: the CD path, then switches that select file types.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace korvane {

using SelectionFlags = std::uint32_t;

enum SelectionFlag : SelectionFlags {
  kSelectRol = 0x01,
  kSelectRoq = 0x02,
  kSelectRnr = 0x04,
  kSelectXmi = 0x08,
  kSelectAll = 0x10,     // the CD path was the only argument
  kHelp = 0x20,          // "?" was given
  kUnrecognised = 0x40,  // some argument was not understood
};

// True when the argument at `position` (1 for the CD path) is a switch. "-" always starts one, and
// so does "/", except in the first argument where absolute paths begin with "/". The help switch
// "/?" is a switch in every position.
bool IsSwitch(std::string_view argument, std::size_t position);

// The flags for the arguments after the program name; the same arguments always give the same
// flags.
SelectionFlags ParseSwitches(std::span<const std::string_view> arguments);

// What a command line asks the run to do.
enum class Task {
  kExtract,            // extract the selected files from the CD at `root`
  kShowHelp,           // "?" came, wherever it stood after a CD path, or alone
  kNoSourcePath,       // no CD path came first
  kUnknownParameters,  // a CD path, then something not understood
};

struct CommandLine {
  Task task = Task::kNoSourcePath;
  std::string root;  // for kExtract: the CD path and a separator, the start of every CD path
  SelectionFlags flags = 0;
};

// Reads the arguments after the program name. Help wins over everything but a missing or empty
// first argument; a switch in the CD path's place is no path.
CommandLine ReadCommandLine(std::span<const std::string_view> arguments);

void PrintHelp(platform::Console& console);

}  // namespace korvane
