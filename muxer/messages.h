// What the muxer says on standard error: one line per report, "morlap-mkv: MOVIE: reason", and
// while a movie takes long and standard error is a terminal, its progress rewritten in place
// (cleared before any line, so that the two never mix).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace morlap_mkv {

constexpr std::string_view kProgram = "morlap-mkv";

// The progress display of one movie.
struct Progress {
  std::string movie;
  bool enabled = false;  // standard error is a terminal
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  bool shown = false;
  int percent = -1;
};

// One line about the movie; the progress display, if shown, is cleared first.
void Report(Progress& progress, std::string_view reason);
void Report(const std::string& movie, std::string_view reason);

// The share of the movie read so far, once the movie has taken a second.
void ShowProgress(Progress& progress, std::uint64_t done, std::uint64_t size);
void ClearProgress(Progress& progress);

}  // namespace morlap_mkv
