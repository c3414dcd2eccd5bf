// Reading a cue sheet's first data track.
#include "extractor/cue_sheet.h"

#include <vector>

#include "platform/ascii.h"

namespace korvane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SheetWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    if (line[at] == '"') {
      const std::size_t close = line.find('"', at + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      words.emplace_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

namespace {

// A decimal number of at most `most_digits` digits; nothing for anything else.
std::optional<std::uint32_t> Number(std::string_view text, std::size_t most_digits) {
  if (text.empty() || text.size() > most_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> SheetFrames(std::string_view text) {
  const std::size_t first = text.find(':');
  const std::size_t second = text.find(':', first == std::string_view::npos ? 0 : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  const auto minutes = Number(text.substr(0, first), 3);
  const auto seconds = Number(text.substr(first + 1, second - first - 1), 2);
  const auto frames = Number(text.substr(second + 1), 2);
  if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= 75) return std::nullopt;
  return (std::uint64_t{*minutes} * 60 + *seconds) * 75 + *frames;
}

namespace {

// The sector size of a data track's mode; 0 for a mode not read here.
std::uint32_t SectorBytes(std::string_view mode) {
  if (mode == "MODE1/2048") return 2048;
  if (mode == "MODE2/2336") return 2336;
  if (mode == "MODE1/2352" || mode == "MODE2/2352") return 2352;
  return 0;
}

// The file name of a FILE line whose name is not quoted: all between the keyword and the last
// word (the file's type), blanks inside it kept, as editors write names with blanks.
std::string UnquotedFileName(std::string_view line) {
  std::size_t from = 0;
  while (from < line.size() && IsBlank(line[from])) ++from;
  from += 4;  // the keyword
  std::size_t to = line.size();
  while (to > from && IsBlank(line[to - 1])) --to;
  while (to > from && !IsBlank(line[to - 1])) --to;  // the type
  while (to > from && IsBlank(line[to - 1])) --to;
  while (from < to && IsBlank(line[from])) ++from;
  return std::string(line.substr(from, to - from));
}

}  // namespace

std::optional<CueTrack> FirstDataTrack(std::string_view text) {
  if (text.size() > kLargestCueSheet || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // The byte-order mark some editors put before UTF-8 text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string file;
  bool binary = false;
  bool in_data_track = false;
  CueTrack track;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::vector<std::string> words = SheetWords(line);
    if (words.empty()) continue;
    const std::string keyword = platform::ToUpperAscii(words[0]);
    if (keyword == "FILE") {
      if (words.size() < 3) return std::nullopt;
      const bool quoted = line.find('"') != std::string_view::npos;
      if (quoted && words.size() != 3) return std::nullopt;
      file = quoted ? words[1] : UnquotedFileName(line);
      binary = platform::ToUpperAscii(words.back()) == "BINARY";
      in_data_track = false;
    } else if (keyword == "TRACK") {
      if (words.size() != 3 || file.empty()) return std::nullopt;
      if (in_data_track) return std::nullopt;  // the data track before it had no INDEX 01
      const std::string mode = platform::ToUpperAscii(words[2]);
      if (mode == "AUDIO") continue;
      track.sector_bytes = SectorBytes(mode);
      if (track.sector_bytes == 0 || !binary) return std::nullopt;
      track.file = file;
      in_data_track = true;
    } else if (keyword == "INDEX" && in_data_track) {
      if (words.size() != 3) return std::nullopt;
      const auto number = Number(words[1], 2);
      if (!number) return std::nullopt;
      if (*number != 1) continue;
      const auto start = SheetFrames(words[2]);
      if (!start) return std::nullopt;
      track.first_sector = *start;
      return track;
    }
  }
  return std::nullopt;
}

}  // namespace korvane
