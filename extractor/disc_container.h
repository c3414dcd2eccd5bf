// The containers disc images come in, apart from the ISO 9660 volume they hold: what a container
// file says of where its first data track lies (in which file, from which byte, in sectors of
// which size), and which containers and packings are recognised but not read here. Each is told
// by its content, never by its file name:
//   Nero (.nrg)        a footer at the file's end: "NERO" and a 32-bit offset (version 1) or
//                      "NER5" and a 64-bit offset (version 2), both big-endian, of a chain of
//                      chunks (a 4-byte name, a 32-bit big-endian size, the data) up to "END!";
//                      DAOI/DAOX (disc-at-once) and ETNF/ETN2 (track-at-once) hold the tracks.
//   CloneCD (.ccd)     text opening with "[CloneCD]"; the disc's raw 2352-byte sectors lie in the
//                      .img of the same name beside it, from sector 0 on; its [TRACK n] sections
//                      say each track's MODE (0 audio) and INDEX 1 (its first sector).
//   Alcohol (.mds)     "MEDIA DESCRIPTOR" at byte 0; the sessions' track blocks say each track's
//                      mode, sector size and offset in the .mdf of the same name beside it.
//   cdrdao (.toc)      text with TRACK lines of a mode (MODE1, MODE1_RAW, MODE2, MODE2_FORM1,
//                      MODE2_RAW, AUDIO, "RW"/"RW_RAW" for 96 subchannel bytes) and the DATAFILE
//                      or FILE it lies in; the file is found as a cue sheet's is.
// Every field is checked before use; the tables read are bounded however large a size field says.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace korvane {

// Where a data track may lie: in `data_file` (a name or path as the container spells it, looked
// up as a cue sheet's FILE is; empty for the container file itself), from byte `start` on, in
// sectors of `sector_bytes` (0: told by the sectors themselves).
struct TrackPlace {
  std::string data_file;
  std::uint64_t start = 0;
  std::uint32_t sector_bytes = 0;
};

// What a container file is: none recognised; one whose tracks may lie at `places` (the data
// tracks in order, tried in turn); or one recognised but not read, `unsupported` saying what it
// is and what to give instead.
struct Container {
  std::vector<TrackPlace> places;
  std::string unsupported;
  bool recognised = false;
};

// The largest text taken for a CloneCD or cdrdao control file.
constexpr std::size_t kLargestControlText = std::size_t{64} * 1024;

// What `file` (of `size` bytes, opened at `path`) is as a container. Throws IoFailure when it
// cannot be read.
Container ReadContainer(platform::File& file, std::uint64_t size, const std::string& path);

// The data tracks of a CloneCD control file's text (in the .img named after the file at `path`),
// and of a cdrdao table of contents; nothing when the text is none of them.
std::optional<Container> CloneCdTracks(std::string_view text, const std::string& path);
std::optional<Container> CdrdaoTracks(std::string_view text);

}  // namespace korvane
