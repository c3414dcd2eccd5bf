// The extractor's run sequence, and the one place where an unexpected failure of the run is
// caught: its message completes whatever line is open, and the run ends.
#include "extractor/korvane.h"

#include <new>
#include <string>

#include "extractor/archive_index.h"
#include "extractor/command_line.h"
#include "extractor/extract_files.h"
#include "extractor/message_text.h"
#include "platform/directory.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"

namespace korvane {
namespace {

constexpr std::string_view kBanner = "Korvane -- Source file extractor for The Eleventh Hour";
constexpr std::string_view kNoSourcePath = "CD source path not specified";
constexpr std::string_view kUnknownParameters = "Unknown parameter(s) specified in command line";

// Prints the opening line of a catalogue file and opens it; false (after "not found") when it
// cannot be opened.
bool OpenCatalogue(std::string_view label, const std::string& root, std::string_view name,
                   platform::File& file, platform::Console& console,
                   platform::FolderSnapshots& snapshots) {
  const std::string composed = root + "GROOVIE" + platform::kSeparator + std::string(name);
  platform::Write(console, std::string(label) + composed + "... ");
  const std::string path = platform::ResolvePath(root, {"GROOVIE", name}, snapshots);
  if (platform::OpenForReading(path, platform::Sharing::kReadersAndWriters, file) !=
      platform::OpenStatus::kOpened) {
    platform::WriteLine(console, "not found");
    return false;
  }
  platform::WriteLine(console, "found");
  return true;
}

void Extract(const std::string& root, SelectionFlags flags, const std::optional<CopyPlan>& plan,
             platform::Console& console) {
  ArchiveNameTable table;
  RunInputs inputs;
  // Every folder of the CD that a lookup lists is listed once in the run.
  platform::FolderSnapshots snapshots;
  platform::File index_file;
  if (!OpenCatalogue("Opening GJD index file ", root, "GJD.GJD", index_file, console, snapshots))
    return;
  BuildArchiveNameTable(index_file, table, console);
  AddInput(index_file, inputs);
  platform::Close(index_file);

  platform::File directory_file;
  if (!OpenCatalogue("Opening directory file ", root, "DIR.RL", directory_file, console, snapshots))
    return;
  AddInput(directory_file, inputs);
  AddArchives(root, table, snapshots, inputs);
  ExtractFiles(directory_file, flags, root, table, inputs, console,
               plan ? *plan : DefaultCopyPlan(root), snapshots);
  platform::Close(directory_file);
}

}  // namespace

int RunKorvane(std::span<const std::string_view> arguments, platform::Console& console,
               const std::optional<CopyPlan>& plan) {
  platform::WriteLine(console, kBanner);
  platform::WriteLine(console);
  const CommandLine command = ReadCommandLine(arguments);
  if (command.task == Task::kShowHelp) {
    PrintHelp(console);
  } else if (command.task == Task::kNoSourcePath) {
    platform::WriteLine(console, kNoSourcePath);
  } else if (command.task == Task::kUnknownParameters) {
    platform::WriteLine(console, kUnknownParameters);
  } else {
    try {
      Extract(command.root, command.flags, plan, console);
    } catch (const platform::ConsoleFailure&) {
      throw;
    } catch (const std::bad_alloc&) {
      platform::WriteLine(console, "out of memory");
    } catch (const std::exception& failure) {
      platform::WriteLine(console, EscapeForMessage(failure.what()));
    }
  }
  return 0;
}

}  // namespace korvane
