// One movie into one Matroska file: a scan of its block headers (muxer/movie_walk.h) finds its
// shape for the timing (muxer/frame_timing.h) and the first frame's size, and refuses what
// cannot make a playable file; then one pass writes it (muxer/mkv_writer.h), reading the movie
// front to back through a window of fixed size (muxer/movie_walk.h): the image payloads copied
// through from the window into the writer's buffer, the sound decoded by the expander's decoder
// a piece at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "muxer/frame_timing.h"
#include "muxer/messages.h"
#include "platform/file.h"

namespace morlap_mkv {

// Sound samples per audio block: a tenth of a second or so.
constexpr std::size_t kSamplesPerAudioBlock = 2048;

struct MovieScan {
  MovieShape shape;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t sound_blocks = 0;
  std::uint64_t frame_bytes = 0;       // of every image block's payload
  std::optional<std::string> refusal;  // why no file can be made of the movie
};

// The movie open in `movie` (its start block checked): its shape and frame size, or why it is
// refused (no image or sound, an image block that is not a JPEG image). A read error throws
// platform::IoFailure.
MovieScan ScanMovie(platform::File& movie);

// The bytes of the frames and of the decoded samples, which the file holds besides its elements:
// no file of the movie is smaller.
std::uint64_t PayloadBytes(const MovieScan& scan);

// The width and height in a JPEG image's frame header (SOF), looked for in `bytes`, the start
// of the image; nothing when it does not start as a JPEG image or the header is not there.
struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<FrameSize> JpegFrameSize(std::span<const std::uint8_t> bytes);

struct MuxResult {
  std::uint64_t frames = 0;
  std::uint64_t samples = 0;
  std::uint64_t duration_ms = 0;  // as the file states it
  bool stopped = false;           // a stop request came first: the file is not finished
};

struct MuxSettings {
  unsigned fps = kDefaultFps;
  std::string_view writing_app;
  Progress* progress = nullptr;  // the movie's warnings and progress go there
  bool write_behind = true;      // where the host can (platform/write_behind.h); the same bytes
};

// Writes the Matroska file of the scanned movie into `out`, from its start. A failed read or
// write throws platform::IoFailure.
MuxResult MuxMovie(platform::File& movie, const MovieScan& scan, platform::File& out,
                   const MuxSettings& settings);

}  // namespace morlap_mkv
