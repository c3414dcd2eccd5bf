// The extractor's run sequence, and the one place where an unexpected failure of the run is
// caught: its message completes whatever line is open, and the run ends.
#include "extractor/korvane.h"

#include <array>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "extractor/archive_index.h"
#include "extractor/cd_file.h"
#include "extractor/command_line.h"
#include "extractor/extract_files.h"
#include "extractor/message_text.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"

namespace korvane {
namespace {

constexpr std::string_view kBanner = "Korvane -- Source file extractor for The Eleventh Hour";
constexpr std::string_view kNoSourcePath = "CD source path not specified";
constexpr std::string_view kUnknownParameters = "Unknown parameter(s) specified in command line";

// Prints the opening line of a catalogue file and opens it; false (after "not found") when it
// cannot be opened. The CD is opened behind the first opening line, which a failure to read an
// image completes.
bool OpenCatalogue(std::string_view label, std::string_view name, CdSource& cd, CdFile& file,
                   platform::Console& console) {
  const std::string composed = cd.root + "GROOVIE" + platform::kSeparator + std::string(name);
  platform::Write(console, std::string(label) + composed + "... ");
  if (!cd.opened) {
    OpenCd(cd);
    const std::array<std::string, 2> catalogues = {"GJD.GJD", "DIR.RL"};
    LookUp(cd, "GROOVIE", catalogues);
  }
  if (OpenCdFile(cd, PathOnCd(cd, "GROOVIE", name), file) != platform::OpenStatus::kOpened) {
    platform::WriteLine(console, "not found");
    return false;
  }
  // A catalogue that cannot be read whole is a failed read of it, not a short catalogue.
  RequireWhole(file, "GROOVIE/" + std::string(name));
  platform::WriteLine(console, "found");
  return true;
}

// Copies go on the concurrent walk unless the CD is on optical media: an image is read as the
// medium it lies on, or as an optical drive when it is one; a loop device, a disk or a USB stick
// holding an image is read as an image file is.
CopyPlan PlanFor(const CdSource& cd) {
  if (IsOpticalDrive(cd)) return CopyPlan{};
  return DefaultCopyPlan(MediumPath(cd));
}

void Extract(const std::string& root, SelectionFlags flags, const std::optional<CopyPlan>& plan,
             platform::Console& console) {
  ArchiveNameTable table;
  RunInputs inputs;
  CdSource cd;
  cd.root = root;
  CdFile index_file;
  if (!OpenCatalogue("Opening GJD index file ", "GJD.GJD", cd, index_file, console)) return;
  // The image (and the cue sheet that named it) are inputs of the run: no output replaces them.
  inputs.files = Sources(cd);
  BuildArchiveNameTable(index_file, table, console);
  AddInput(index_file, inputs);
  Close(index_file);

  CdFile directory_file;
  if (!OpenCatalogue("Opening directory file ", "DIR.RL", cd, directory_file, console)) return;
  AddInput(directory_file, inputs);
  AddArchives(cd, table, inputs);
  ExtractFiles(directory_file, flags, table, inputs, console, plan ? *plan : PlanFor(cd), cd);
  Close(directory_file);
}

}  // namespace

int RunReportingFailure(std::span<const std::string_view> arguments, platform::Console& console) {
  try {
    return RunKorvane(arguments, console);
  } catch (const platform::ConsoleFailure& failure) {
    platform::ReportError(std::string("Korvane: ") + failure.what());
    return 1;
  }
}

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
