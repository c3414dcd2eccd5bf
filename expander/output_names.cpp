// The BaseName rule and the names made from it.
#include "expander/output_names.h"

#include "platform/path.h"

namespace morlap {
namespace {

constexpr std::size_t kFrameDigits = 4;

}  // namespace

BaseName MakeBaseName(std::string_view path) {
  std::string full = platform::FullPath(path);
  const std::size_t dot = full.rfind('.');
  // A separator after the last dot means the dot is in a folder's name: /a.b/movie stays whole,
  // while /a/movie.roq becomes /a/movie.
  if (dot == std::string::npos || full.find(platform::kSeparator, dot) != std::string::npos) {
    return full;
  }
  return full.substr(0, dot);
}

std::string ZeroPad(std::uint64_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  // With width 4, 7 becomes 0007 and 12345 is left alone; the test also keeps the unsigned
  // subtraction from wrapping.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string FrameFileName(const BaseName& base_name, FrameCounter number) {
  return base_name + "#" + ZeroPad(number, kFrameDigits) + ".jpg";
}

std::string SoundFileName(const BaseName& base_name) { return base_name + ".wav"; }

}  // namespace morlap
