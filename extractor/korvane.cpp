// The extractor's run sequence, and the one place where an unexpected failure of the run is
// caught: its message completes whatever line is open, and the run ends.
#include "extractor/korvane.h"

#include <array>
#include <new>
#include <optional>
#include <string>

#include "extractor/archive_index.h"
#include "extractor/cd_file.h"
#include "extractor/command_line.h"
#include "extractor/disc_image.h"
#include "extractor/extract_files.h"
#include "extractor/message_text.h"
#include "platform/directory.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace korvane {
namespace {

constexpr std::string_view kBanner = "Korvane -- Source file extractor for The Eleventh Hour";
constexpr std::string_view kNoSourcePath = "CD source path not specified";
constexpr std::string_view kUnknownParameters = "Unknown parameter(s) specified in command line";

// The CD as the run reads it: a folder, or the disc image argument 1 names (a regular file, or a
// block device on Linux). An image that is none read here has no files: its catalogues are not
// found, as in a folder that is no CD.
struct Cd {
  bool opened = false;
  std::optional<DiscImage> image;
  bool usable = true;
};

// Opens the CD at `root`, whose path is `root` without the separator the command line appended.
// An image is read here: behind the first opening line, which a failure to read it completes.
void OpenCd(const std::string& root, platform::FolderSnapshots& snapshots, Cd& cd) {
  cd.opened = true;
  const std::string path = root.substr(0, root.size() - 1);
  const platform::PathKind kind = platform::KindOfPath(path);
  if (path.empty() || (kind != platform::PathKind::kFile && kind != platform::PathKind::kDevice)) {
    return;
  }
  cd.image.emplace();
  cd.usable = OpenDiscImage(path, snapshots, *cd.image);
  if (cd.usable) {
    const std::array<std::string, 2> catalogues = {"GJD.GJD", "DIR.RL"};
    LookUpOnDisc(*cd.image, root, "GROOVIE", catalogues);
  }
}

// Prints the opening line of a catalogue file and opens it; false (after "not found") when it
// cannot be opened.
bool OpenCatalogue(std::string_view label, const std::string& root, std::string_view name, Cd& cd,
                   CdFile& file, platform::Console& console, platform::FolderSnapshots& snapshots) {
  const std::string composed = root + "GROOVIE" + platform::kSeparator + std::string(name);
  platform::Write(console, std::string(label) + composed + "... ");
  if (!cd.opened) OpenCd(root, snapshots, cd);
  DiscImage* image = cd.image ? &*cd.image : nullptr;
  const std::string path =
      image != nullptr ? composed : platform::ResolvePath(root, {"GROOVIE", name}, snapshots);
  if (!cd.usable || OpenCdFile(image, path, file) != platform::OpenStatus::kOpened) {
    platform::WriteLine(console, "not found");
    return false;
  }
  // A catalogue that cannot be read whole is a failed read of it, not a short catalogue.
  if (image != nullptr) {
    RequireWholeOnDisc(*image, file.extents, "GROOVIE/" + std::string(name));
  }
  platform::WriteLine(console, "found");
  return true;
}

// Copies from an image go on the concurrent walk unless the image is an optical drive (or lies
// on one); a loop device, a disk or a USB stick holding an image is read as an image file is.
CopyPlan PlanFor(const std::string& root, const Cd& cd) {
  if (!cd.image) return DefaultCopyPlan(root);
  if (cd.image->device) {
    return platform::IsOpticalDrive(cd.image->file) ? CopyPlan{}
                                                    : DefaultCopyPlan(cd.image->file.path);
  }
  return DefaultCopyPlan(cd.image->file.path);
}

void Extract(const std::string& root, SelectionFlags flags, const std::optional<CopyPlan>& plan,
             platform::Console& console) {
  ArchiveNameTable table;
  RunInputs inputs;
  // Every folder of the CD that a lookup lists is listed once in the run.
  platform::FolderSnapshots snapshots;
  Cd cd;
  CdFile index_file;
  if (!OpenCatalogue("Opening GJD index file ", root, "GJD.GJD", cd, index_file, console,
                     snapshots))
    return;
  DiscImage* image = cd.image ? &*cd.image : nullptr;
  // The image (and the cue sheet that named it) are inputs of the run: no output replaces them.
  if (image != nullptr) inputs.files = image->sources;
  BuildArchiveNameTable(index_file, table, console);
  AddInput(index_file, inputs);
  Close(index_file);

  CdFile directory_file;
  if (!OpenCatalogue("Opening directory file ", root, "DIR.RL", cd, directory_file, console,
                     snapshots))
    return;
  AddInput(directory_file, inputs);
  AddArchives(root, table, snapshots, image, inputs);
  ExtractFiles(directory_file, flags, root, table, inputs, console,
               plan ? *plan : PlanFor(root, cd), snapshots, image);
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
