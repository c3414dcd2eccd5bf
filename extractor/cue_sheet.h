// A cue sheet: the text that describes a raw disc image track by track. Only what finds the first
// data track is read:
//   FILE "game.bin" BINARY     the file the tracks after it lie in
//   TRACK 01 MODE1/2352        a track and its sector layout (AUDIO tracks are passed over)
//   INDEX 01 00:00:00          where the track's first sector lies in that file, in minutes,
//                              seconds and frames (75 to the second) of sectors
// Keywords are read in either case; every other line (REM, TITLE, PREGAP, ...) is passed over. A
// UTF-8 byte-order mark before the first line is passed over too; a FILE name without quotes may
// hold blanks (it runs to the file's type, the line's last word).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct CueTrack {
  std::string file;                // as the FILE line names it
  std::uint32_t sector_bytes = 0;  // 2048, 2336 (Mode 2 without sync and header) or 2352
  std::uint64_t first_sector = 0;  // INDEX 01, in sectors from the file's start
};

// The largest text taken for a cue sheet; anything longer is not one.
constexpr std::size_t kLargestCueSheet = std::size_t{64} * 1024;

// The first data track of a cue sheet's text; nothing when the text is no cue sheet, has no data
// track, or its first data track is of a layout not read here (MODE1/2048, MODE2/2336,
// MODE1/2352 and MODE2/2352 are) or lies in a file that is not BINARY.
std::optional<CueTrack> FirstDataTrack(std::string_view text);

// The words of a line of a cue sheet (or of another control file of the kind): a word in double
// quotes may hold blanks (and ends at the closing quote, or at the line's end when there is none).
std::vector<std::string> SheetWords(std::string_view line);

// "mm:ss:ff" (at most 3 digits of minutes, seconds below 60, frames below 75) in sectors.
std::optional<std::uint64_t> SheetFrames(std::string_view text);

}  // namespace korvane
