// Matching the command line's pattern and handing each movie to the block stream.
#include "expander/movie_matches.h"

#include <new>
#include <optional>
#include <span>
#include <vector>

#include "expander/block_header.h"
#include "expander/block_stream.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/system.h"

namespace morlap {
namespace {

constexpr std::string_view kNotFound = " not found";
constexpr std::string_view kNotAccessible = " not accessible";
constexpr std::string_view kNotMovie = " is not a valid ROL/ROQ/RNR file";

void ExpandMatch(const std::string& path, platform::Console& console, StreamBuffers& buffers,
                 FrameWriters* writers, std::span<const std::string> later_matches) {
  MovieFile movie_file;
  if (!OpenMovie(path, movie_file)) {
    platform::WriteLine(console, path + std::string(kNotAccessible));
    return;
  }
  if (HasStartBlock(movie_file)) {
    platform::WriteLine(console, "Expanding " + path + " ...");
    ExpandMovie(path, movie_file, console, buffers, writers, later_matches);
  } else {
    platform::WriteLine(console, path + std::string(kNotMovie));
  }
  platform::Close(movie_file);
}

}  // namespace

std::optional<std::string_view> ReadPattern(std::span<const std::string_view> arguments) {
  if (arguments.size() != 1) return std::nullopt;
  return arguments[0];
}

std::string DirectoryPrefix(std::string_view pattern) {
  for (std::size_t end = pattern.size(); end > 0; --end) {
    if (platform::IsDirectoryPrefixEnd(pattern[end - 1]))
      return std::string(pattern.substr(0, end));
  }
  return {};
}

// The matches are listed whole before the first is expanded, so the files this run creates are
// never among them; an output never replaces a later match that is a movie (B.ROQ's sound file
// would be the movie B.wav), so that each movie is still there for its turn.
void ExpandMatches(const std::string& pattern, platform::Console& console, unsigned threads) {
  const std::string prefix = DirectoryPrefix(pattern);
  const std::vector<std::string> names =
      platform::FindMatches(prefix, std::string_view(pattern).substr(prefix.size()));
  if (names.empty()) {
    platform::WriteLine(console, pattern + std::string(kNotFound));
    return;
  }
  // The buffers first, the workers after: where memory is short, it is the workers that give way,
  // and with them the large arena, so that the run holds what the serial run holds.
  StreamBuffers buffers(threads > 1);
  std::optional<FrameWriters> writers;
  if (buffers.roomy) {
    try {
      writers.emplace(threads);
    } catch (const std::bad_alloc&) {  // not even this thread's scratch beside the large arena
      writers.reset();
    }
  }
  if (!writers || writers->empty()) {
    writers.reset();
    buffers.Alone();
    writers.emplace(0);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (platform::StopRequested()) return;
    ExpandMatch(prefix + names[i], console, buffers, &*writers, std::span(names).subspan(i + 1));
  }
}

bool OpenMovie(const std::string& path, MovieFile& movie_file) {
  return platform::OpenForReading(path, platform::Sharing::kReadersOnly, movie_file) ==
         platform::OpenStatus::kOpened;
}

}  // namespace morlap
