// What the muxer's tests build and read back: movies from their blocks, a stand-in JPEG image
// with a frame header, and a small reader of the Matroska files written, independent of the
// writer: it walks the elements by their IDs and sizes and collects the blocks of each track.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mkv_test {

using Bytes = std::vector<std::uint8_t>;

Bytes Block(std::uint8_t kind, std::uint16_t argument, const Bytes& payload);
Bytes BlockWithSize(std::uint8_t kind, std::uint32_t size, std::uint16_t argument,
                    const Bytes& payload);
// The start block, then the blocks.
std::string Movie(const std::vector<Bytes>& blocks);
// A JPEG image's start: SOI, a frame header of this size, then `tag` and EOI.
Bytes Jpeg(std::uint16_t width, std::uint16_t height, std::uint8_t tag = 0);
// A stereo sound block of `samples` samples, all steps `step`.
Bytes StereoSound(std::size_t samples, std::uint16_t argument = 0x8080, std::uint8_t step = 3);

struct MkvBlock {
  std::uint64_t track = 0;
  std::uint64_t time_ms = 0;  // cluster timestamp + relative
  bool key = false;
  std::string payload;
};

struct MkvFile {
  bool parsed = false;
  std::string error;                              // why it did not parse
  std::map<std::uint32_t, std::uint64_t> level1;  // each top element in the segment: its offset
  std::uint64_t timestamp_scale = 0;
  double duration = 0;
  std::uint64_t cues_seek = 0;  // the seek head's Cues position
  std::uint64_t cue_points = 0;
  std::vector<std::uint64_t> cue_clusters;  // each cue's cluster position
  std::vector<std::uint64_t> clusters;      // each cluster's position
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::string> codecs;
  std::vector<MkvBlock> blocks;
};

// Reads a whole file; `parsed` false with the reason when a size or an ID does not add up.
MkvFile ReadMkv(std::string_view bytes);

std::vector<std::uint64_t> TrackTimes(const MkvFile& file, std::uint64_t track);
std::string TrackBytes(const MkvFile& file, std::uint64_t track);

}  // namespace mkv_test
