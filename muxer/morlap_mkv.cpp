// The muxer's run sequence and the fate of each output file.
#include "muxer/morlap_mkv.h"

#include <algorithm>
#include <vector>

#include "expander/block_header.h"
#include "expander/movie_matches.h"
#include "muxer/command_line.h"
#include "muxer/messages.h"
#include "muxer/mux_movie.h"
#include "platform/directory.h"
#include "platform/failure.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"

namespace morlap_mkv {
namespace {

// The version macro must be a string literal, since it is joined to the text before it. The result
// is both what --version prints and the writing application stored in each Matroska file.
constexpr std::string_view kWritingApp = "morlap-mkv " MORLAP_MKV_VERSION;
constexpr int kMostTemporaryNames = 100;

// The length of the part of `path` that names its folder (up to its last separator).
std::size_t FolderLength(std::string_view path) {
  // Scans back from the end, and the length returned takes in the separator itself: where '/' is
  // one, "a/b.rnr" gives 2 and "b.rnr" gives 0.
  for (std::size_t end = path.size(); end > 0; --end) {
    if (platform::IsDirectoryPrefixEnd(path[end - 1])) return end;
  }
  return 0;
}

struct Run {
  Flags flags;
  platform::Console& console;
  std::vector<platform::FileIdentity> inputs;  // every movie of the run: never replaced
};

// Creates a new file beside `final_path` under a name of its own: ".part", then ".part1", ...
bool CreateTemporary(const std::string& final_path, std::string& temporary, platform::File& file) {
  for (int n = 0; n < kMostTemporaryNames; ++n) {
    temporary = final_path + ".part" + (n == 0 ? std::string() : std::to_string(n));
    switch (platform::CreateNew(temporary, file)) {
      case platform::CreateStatus::kCreated:
        return true;
      case platform::CreateStatus::kNameTaken:
        // Goes on with the loop, not just the switch, so the next suffix is tried, up to
        // ".part99". Another kind of failure ends the search at once.
        continue;
      case platform::CreateStatus::kFailed:
        return false;
    }
  }
  return false;
}

// Compares file identities, not path text. A path that cannot be identified, such as an output
// that does not exist yet, counts as no input.
bool IsInput(const Run& run, const std::string& path) {
  platform::FileIdentity identity;
  return platform::IdentifyPath(path, identity) &&
         std::find(run.inputs.begin(), run.inputs.end(), identity) != run.inputs.end();
}

std::string Seconds(std::uint64_t ms) {
  std::string fraction = std::to_string(ms % 1000);
  // The remainder has one to three digits, so the count of zeros cannot wrap below 0: 61005 ms
  // leaves "5", padded to "005", and gives "61.005 s".
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(ms / 1000) + "." + fraction + " s";
}

std::string SummaryLine(const std::string& output, const MuxResult& result) {
  std::string line = output + ": " + std::to_string(result.frames) + " frame(s), " +
                     Seconds(result.duration_ms) + ", ";
  line += result.samples > 0 ? "sound " + Seconds(ToMilliseconds(SampleTime(result.samples)))
                             : "no sound";
  return line;
}

// Writes the movie into the new temporary file and closes it; false, the file removed, when a
// stop request came first. Any failure removes it too before it goes on.
bool WriteTemporary(const Run& run, const std::string& movie, platform::File& movie_file,
                    const MovieScan& scan, const std::string& temporary, platform::File& out,
                    MuxResult& result) {
  Progress progress{movie, platform::StandardErrorIsTerminal()};
  MuxSettings settings{run.flags.fps, kWritingApp, &progress};
  try {
    result = MuxMovie(movie_file, scan, out, settings);
    ClearProgress(progress);
    // Closing stays inside the try block, so a close that throws also removes the temporary file
    // and never lets it be renamed as finished.
    if (!result.stopped) platform::Close(out);
  } catch (...) {
    ClearProgress(progress);
    // Closed before it is removed, since some systems refuse to delete an open file. The rethrow
    // then hands the first failure on, and MuxOne reports it if it is an IoFailure.
    platform::TryClose(out);
    platform::RemoveFile(temporary);
    throw;
  }
  if (result.stopped) {
    platform::TryClose(out);
    platform::RemoveFile(temporary);
    return false;
  }
  return true;
}

// The finished file takes its name; without -f only where nothing stands there.
bool MoveIntoPlace(const Run& run, const std::string& movie, const std::string& temporary,
                   const std::string& output) {
  int error = 0;
  // The existence check in MuxOpenMovie may be out of date once a long movie is written, so the
  // rename is told again whether it may replace a file.
  switch (platform::RenameFile(temporary, output, run.flags.force, error)) {
    case platform::RenameStatus::kRenamed:
      return true;
    case platform::RenameStatus::kNameTaken:
      Report(movie, output + " exists; left alone (-f replaces it)");
      break;
    case platform::RenameStatus::kFailed:
      Report(movie,
             "cannot rename " + temporary + " to " + output + ": " + platform::ErrorText(error));
      break;
  }
  // Reached only when the rename did not happen; the finished file is given up, not left under its
  // temporary name.
  platform::RemoveFile(temporary);
  return false;
}

// The checks before anything is written: a movie, an output name that may be taken.
bool MuxOpenMovie(const Run& run, const std::string& movie, platform::File& movie_file) {
  if (!morlap::HasStartBlock(movie_file)) {
    Report(movie, "not a ROL/ROQ/RNR movie (no start block)");
    return false;
  }
  const std::string output = OutputPath(movie, run.flags.output_folder);
  if (!run.flags.force && platform::KindOfPath(output) != platform::PathKind::kMissing) {
    Report(movie, output + " exists; left alone (-f replaces it)");
    return false;
  }
  // Matters with -f, as without it an existing output has already been turned down. A movie named
  // x.mkv with no output folder has itself as its output, and replacing it would destroy the
  // input.
  if (IsInput(run, output)) {
    Report(movie, output + " is an input of this run; not replaced");
    return false;
  }
  // The scan comes before CreateTemporary, so a refused movie leaves no file behind. Its result is
  // also handed to MuxMovie for the writing pass.
  const MovieScan scan = ScanMovie(movie_file);
  if (scan.refusal) {
    Report(movie, *scan.refusal + "; nothing written");
    return false;
  }
  std::string temporary;
  platform::File out;
  if (!CreateTemporary(output, temporary, out)) {
    Report(movie, "cannot create a file beside " + output);
    return false;
  }
  MuxResult result;
  if (!WriteTemporary(run, movie, movie_file, scan, temporary, out, result)) return false;
  if (!MoveIntoPlace(run, movie, temporary, output)) return false;
  platform::WriteLine(run.console, SummaryLine(output, result));
  return true;
}

bool MuxOne(const Run& run, const std::string& movie) {
  platform::File movie_file;
  if (!morlap::OpenMovie(movie, movie_file)) {
    Report(movie, platform::KindOfPath(movie) == platform::PathKind::kMissing ? "not found"
                                                                              : "not accessible");
    return false;
  }
  bool written = false;
  // An IoFailure from the checks, the scan or the writing ends this movie only: it is reported,
  // the movie is closed and the run goes on to the next.
  try {
    written = MuxOpenMovie(run, movie, movie_file);
  } catch (const platform::IoFailure& failure) {
    Report(movie, failure.what());
  }
  platform::TryClose(movie_file);
  return written;
}

// Each argument's matches, listed before anything is written, so that no output of this run is
// taken for a movie; a name that matches nothing stays as given, to be reported.
std::vector<std::string> MatchMovies(const std::vector<std::string>& arguments) {
  std::vector<std::string> movies;
  for (const std::string& argument : arguments) {
    const std::string prefix = morlap::DirectoryPrefix(argument);
    const std::vector<std::string> names =
        platform::FindMatches(prefix, std::string_view(argument).substr(prefix.size()));
    if (names.empty()) movies.push_back(argument);
    for (const std::string& name : names) movies.push_back(prefix + name);
  }
  return movies;
}

}  // namespace

std::string OutputPath(const std::string& movie, const std::optional<std::string>& output_folder) {
  const std::size_t folder = FolderLength(movie);
  const std::size_t dot = movie.rfind('.');
  // A dot counts only inside the name, not in a folder: "a.b/movie" has its dot at 1, before the
  // name at 4, and keeps its whole length. Movies that differ only in extension, such as x.rol and
  // x.roq, share one output name.
  const std::size_t end = dot != std::string::npos && dot >= folder ? dot : movie.size();
  if (!output_folder) return movie.substr(0, end) + ".mkv";
  std::string path = *output_folder;
  // The two lengths are equal when the folder already ends in a separator, so "out" gains one and
  // "out/" does not. An empty folder gains none either, which keeps the path relative.
  if (FolderLength(path) != path.size()) path += platform::kSeparator;
  return path + movie.substr(folder, end - folder) + ".mkv";
}

int RunMorlapMkv(std::span<const std::string_view> arguments, platform::Console& console) {
  const ReadResult read = ReadFlags(arguments);
  if (read.error) {
    platform::ReportError(std::string(kProgram) + ": " + *read.error);
    platform::ReportError("Try 'morlap-mkv --help'.");
    return kBadCommandLine;
  }
  if (read.flags.help) {
    platform::WriteLine(console, HelpText());
    return kAllWritten;
  }
  if (read.flags.version) {
    platform::WriteLine(console, kWritingApp);
    return kAllWritten;
  }
  Run run{read.flags, console, {}};
  const std::vector<std::string> movies = MatchMovies(run.flags.movies);
  // Every identity is gathered before the first movie is muxed, so that an early output cannot
  // replace a movie whose turn comes later. One that cannot be identified is left out here and
  // still gets its turn in MuxOne.
  for (const std::string& movie : movies) {
    platform::FileIdentity identity;
    if (platform::IdentifyPath(movie, identity)) run.inputs.push_back(identity);
  }
  bool all_written = true;
  for (const std::string& movie : movies) {
    // Looked at between movies; a stop in the middle of one comes back from MuxOne as false.
    // Either way the exit status is kSomeFailed.
    if (platform::StopRequested()) return kSomeFailed;
    // MuxOne stands left of && so that it runs even after an earlier failure; the other way round,
    // one failed movie would skip all the rest.
    all_written = MuxOne(run, movie) && all_written;
  }
  return all_written ? kAllWritten : kSomeFailed;
}

}  // namespace morlap_mkv
