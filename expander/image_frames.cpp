// Frame files and the BaseName rule.
#include "expander/image_frames.h"

#include "platform/path.h"

namespace morlap {
namespace {

constexpr std::string_view kJpgError = "  Error writing JPG file";
constexpr std::size_t kFrameDigits = 4;

// An output that would be the movie itself counts as not creatable: the movie is never replaced.
bool CreateFrameFile(const MovieState& state, const std::string& name, platform::File& frame) {
  return !IsMovieItself(state, name) && platform::CreateOrReplace(name, frame);
}

}  // namespace

BaseName MakeBaseName(std::string_view path) {
  std::string full = platform::FullPath(path);
  const std::size_t dot = full.rfind('.');
  if (dot == std::string::npos || full.find(platform::kSeparator, dot) != std::string::npos) {
    return full;
  }
  return full.substr(0, dot);
}

std::string ZeroPad(std::uint64_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string FrameFileName(const BaseName& base_name, FrameCounter number) {
  return base_name + "#" + ZeroPad(number, kFrameDigits) + ".jpg";
}

void WriteImageBlock(MovieState& state, const BlockHeader& header) {
  const std::string name = FrameFileName(MovieBaseName(state), state.frame_counter);
  platform::File frame;
  if (!CreateFrameFile(state, name, frame)) {
    platform::WriteLine(state.console, kJpgError);
    DropPayload(state, header.size);
    return;
  }
  // A payload cut short by the end of the movie is written as far as it goes, and counts.
  for (std::uint32_t remaining = header.size; remaining > 0;) {
    const std::span<const std::uint8_t> piece = NextPayloadPiece(state, remaining);
    if (!piece.empty()) platform::Write(frame, piece);
  }
  platform::Close(frame);
  ++state.frame_counter;
}

}  // namespace morlap
