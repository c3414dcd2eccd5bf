// The muxer's lines on standard error and its progress display.
#include "muxer/messages.h"

#include "platform/console.h"

namespace morlap_mkv {
namespace {

// Writes report lines and a percentage redrawn on one terminal line, with Progress remembering
// what was drawn last. ShowProgress stays silent for kQuietTime and then draws only when the
// percentage changes; Report on a Progress calls ClearProgress before its line.
constexpr auto kQuietTime = std::chrono::seconds(1);

}  // namespace

void Report(const std::string& movie, std::string_view reason) {
  std::string line(kProgram);
  line.append(": ").append(movie).append(": ").append(reason);
  platform::ReportError(line);
}

void Report(Progress& progress, std::string_view reason) {
  ClearProgress(progress);
  Report(progress.movie, reason);
}

void ShowProgress(Progress& progress, std::uint64_t done, std::uint64_t size) {
  if (!progress.enabled || std::chrono::steady_clock::now() - progress.start < kQuietTime) return;
  // An empty movie counts as fully read, which also avoids dividing by zero.
  const int percent = size == 0 ? 100 : static_cast<int>(done * 100 / size);
  if (percent == progress.percent) return;
  progress.percent = percent;
  progress.shown = true;
  std::string text(1, '\r');
  text.append(kProgram).append(": ").append(progress.movie).append(": ");
  text.append(std::to_string(percent)).append("%");
  platform::ReportProgress(text);
}

void ClearProgress(Progress& progress) {
  if (!progress.shown) return;
  std::string blank(progress.movie.size() + kProgram.size() + 9, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  platform::ReportProgress(blank);
  progress.shown = false;
  // No percentage equals -1, so the next ShowProgress draws again even if the share has not moved.
  progress.percent = -1;
}

}  // namespace morlap_mkv
