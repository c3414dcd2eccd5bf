// Fuzz target for the muxer over the movie block stream. The whole run goes through
// RunMorlapMkv on one movie on the in-memory host; the Matroska file it leaves is read back by
// the tests' own reader and held against a model of the block walk kept here, with the test
// kit's reference decoder for the sound: the file parses, its video frames are the image
// payloads byte for byte and in order, its audio is the decoded samples, frame times never go
// back, and the duration covers both tracks. A movie that cannot make a file leaves none, and
// never a temporary one; the movie is never changed.
//
// Input: byte 0 picks the frame rate of a movie without sound (1 + byte 0 % 60); the rest is the
// movie file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "muxer/morlap_mkv.h"
#include "muxer/mux_movie.h"
#include "platform/console.h"
#include "platform/memory_host.h"
#include "testkit/square_law.h"
#include "tests/muxer/mkv_fixture.h"

namespace {

namespace memory = platform::memory;

// What the model expects of one movie.
struct Model {
  std::string frames;  // every image payload, one after the other
  std::size_t frame_count = 0;
  std::string samples;
  bool refused = false;
};

std::uint32_t U32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
  }
  return value;
}

bool StartsAsJpeg(std::string_view payload) {
  return payload.size() >= 3 && payload.substr(0, 3) == std::string_view("\xFF\xD8\xFF", 3);
}

void AddSound(Model& model, std::uint8_t kind, std::uint16_t argument, std::string_view payload) {
  testkit::SoundModel sound = testkit::StartSound(kind, argument);
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
  testkit::DecodeInto(sound, bytes, out);
  model.samples.append(out.begin(), out.end());
}

// The walk: headers of 8 bytes; the start block (84 10) opens the movie and ends it anywhere
// else; kind 0x30 has no payload; a payload the movie cuts short holds what is there.
Model Walk(std::string_view movie) {
  Model model;
  if (movie.size() < 8 || movie.substr(0, 2) != std::string_view("\x84\x10", 2)) {
    model.refused = true;
    return model;
  }
  for (std::uint64_t at = 8; at + 8 <= movie.size();) {
    const auto kind = static_cast<std::uint8_t>(movie[at]);
    if (kind == 0x84) break;
    const std::uint32_t size = U32(movie, at + 2);
    const auto argument = static_cast<std::uint16_t>(static_cast<std::uint8_t>(movie[at + 6]) |
                                                     static_cast<std::uint8_t>(movie[at + 7]) << 8);
    const std::uint64_t payload_at = at + 8;
    if (kind == 0x30) {
      at = payload_at;
      continue;
    }
    const std::string_view payload =
        movie.substr(payload_at, std::min<std::uint64_t>(size, movie.size() - payload_at));
    if (kind == 0x12) {
      const bool jpeg =
          model.frame_count == 0
              ? morlap_mkv::JpegFrameSize({reinterpret_cast<const std::uint8_t*>(payload.data()),
                                           std::min<std::size_t>(payload.size(), 65536)})
                    .has_value()
              : StartsAsJpeg(payload);
      if (!jpeg) model.refused = true;
      model.frames.append(payload);
      ++model.frame_count;
    } else if (kind == 0x20 || kind == 0x21) {
      AddSound(model, kind, argument, payload);
    }
    at = payload_at + size;
  }
  if (model.frame_count == 0 && model.samples.empty()) model.refused = true;
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string fps = std::to_string(1 + data[0] % 60);
  const std::string_view movie(reinterpret_cast<const char*>(data + 1), size - 1);
  memory::Reset();
  memory::AddFolder("/out");
  memory::SetCurrentFolder("/out");
  memory::AddFile("/out/M.ROQ", movie);
  const std::vector<std::string_view> args = {"--fps", fps, "M.ROQ"};
  platform::Console console;
  const int status = morlap_mkv::RunMorlapMkv(args, console);
  const Model model = Walk(movie);

  fuzz::Require(memory::FileBytes("/out/M.ROQ") == movie, "the movie changed");
  fuzz::Require(memory::OpenFileCount() == 0, "a file was left open");
  fuzz::RequireEveryFileClosed();
  const memory::Tree tree = memory::Snapshot("/out");
  if (model.refused) {
    fuzz::Require(status == morlap_mkv::kSomeFailed, "a refused movie did not fail the run");
    fuzz::Require(tree.size() == 1, "a refused movie left a file");
    return 0;
  }
  fuzz::Require(status == morlap_mkv::kAllWritten,
                "the movie was not written: " + memory::ErrorStreamText());
  fuzz::Require(tree.size() == 2 && tree.contains("M.mkv"), "not exactly M.mkv was written");
  const mkv_test::MkvFile file = mkv_test::ReadMkv(memory::FileBytes("/out/M.mkv"));
  fuzz::Require(file.parsed, "the file does not parse: " + file.error);
  fuzz::Require(mkv_test::TrackBytes(file, 1) == model.frames, "the frames differ");
  fuzz::Require(mkv_test::TrackBytes(file, 2) == model.samples, "the samples differ");
  const std::vector<std::uint64_t> times = mkv_test::TrackTimes(file, 1);
  fuzz::Require(times.size() == model.frame_count, "a frame is missing or extra");
  fuzz::Require(std::is_sorted(times.begin(), times.end()), "a frame time goes back");
  const std::uint64_t sound_ms = (model.samples.size() / 4 * 1000 + 11025) / 22050;
  fuzz::Require(file.duration >= static_cast<double>(sound_ms) &&
                    (times.empty() || file.duration > static_cast<double>(times.back())),
                "the duration does not cover both tracks");
  return 0;
}
