// Sample movie assembly. A movie opens with the start block, then an information block and a
// table block of kinds readers do not know (they skip them by size), then one sound block per
// picture followed by the picture itself. Header-only blocks are sprinkled in, always with a
// zero size, since readers never skip anything after them.
#include "sample_cd/movie_writer.h"

#include <cstddef>

#include "sample_cd/frame_painter.h"
#include "sample_cd/jpeg_writer.h"
#include "sample_cd/square_law_encoder.h"
#include "sample_cd/tone.h"
#include "testkit/byte_order.h"
#include "testkit/records.h"

namespace sample_cd {

using testkit::AppendBytes;
using testkit::AppendU16;
using testkit::AppendU32;
using testkit::AppendU8;
namespace {

constexpr std::uint8_t kBlockInfo = 0x11;
constexpr std::uint8_t kBlockTable = 0x28;
constexpr std::uint8_t kBlockMarker = 0x02;
constexpr double kAmplitude = 8000.0;
constexpr double kLowHz = 220.0;
constexpr double kHighHz = 1760.0;
constexpr int kFramesPerSecond = 10;

struct SoundTrack {
  std::vector<std::int16_t> left;   // sweeps up
  std::vector<std::int16_t> right;  // sweeps down
};

// Each channel is made in one piece for the whole movie, so the sweep runs on smoothly across
// block borders; AppendSound then cuts out one frame's share at a time.
SoundTrack MakeSoundTrack(int frame_count) {
  const auto count = static_cast<std::size_t>(frame_count) * kSamplesPerFrame;
  return SoundTrack{SineSweep(kLowHz, kHighHz, count, kAmplitude),
                    SineSweep(kHighHz, kLowHz, count, kAmplitude)};
}

std::vector<std::uint8_t> InfoPayload(const MovieRecipe& recipe) {
  std::vector<std::uint8_t> payload;
  AppendU16(payload, kFrameWidth);
  AppendU16(payload, kFrameHeight);
  AppendU16(payload, static_cast<unsigned>(recipe.frame_count));
  AppendU16(payload, kFramesPerSecond);
  return payload;
}

std::vector<std::uint8_t> TablePayload(int scene) {
  std::vector<std::uint8_t> payload;
  // The values run from scene to 231 + scene, so they fit in a byte for scenes 0 to 24.
  for (unsigned i = 0; i < 12; ++i) AppendU8(payload, i * 21 + static_cast<unsigned>(scene));
  return payload;
}

// Mixed movies alternate, starting with mono: even frames are mono, odd ones stereo.
bool FrameIsStereo(MovieSound sound, int frame) {
  return sound == MovieSound::kStereo || (sound == MovieSound::kMixed && frame % 2 == 1);
}

void AppendSound(std::vector<std::uint8_t>& out, const SoundTrack& track, MovieSound sound,
                 int frame) {
  // Frame 3 starts at sample 3 * kSamplesPerFrame. subspan does not check its range, so the track
  // must cover this frame; an empty track, as made for kNone, must not get here.
  const auto first = static_cast<std::size_t>(frame) * kSamplesPerFrame;
  const auto left = std::span<const std::int16_t>(track.left).subspan(first, kSamplesPerFrame);
  const auto right = std::span<const std::int16_t>(track.right).subspan(first, kSamplesPerFrame);
  if (FrameIsStereo(sound, frame)) {
    const EncodedBlock block = EncodeStereoBlock(left, right);
    AppendBlock(out, kBlockStereoSound, block.argument, block.payload);
  } else {
    // Mono blocks carry the left channel alone, so the falling sweep is absent from these frames.
    const EncodedBlock block = EncodeMonoBlock(left);
    AppendBlock(out, kBlockMonoSound, block.argument, block.payload);
  }
}

void AppendFrame(std::vector<std::uint8_t>& out, const MovieRecipe& recipe, int frame) {
  const std::vector<std::uint8_t> jpeg =
      EncodeJpeg(PaintFrame(recipe.scene, frame, recipe.frame_count));
  AppendBlock(out, kBlockImage, 0, jpeg);
}

// The number travels in the header's 16-bit argument, as the payload is empty.
void AppendHeaderOnly(std::vector<std::uint8_t>& out, int frame) {
  AppendBlock(out, kBlockHeaderOnly, static_cast<std::uint16_t>(frame), {});
}

}  // namespace

// The size field is taken from the payload itself, so header and data agree, which matters to
// readers that skip blocks by size.
void AppendBlock(std::vector<std::uint8_t>& out, std::uint8_t kind, std::uint16_t argument,
                 std::span<const std::uint8_t> payload) {
  testkit::AppendBlockHeader(out, testkit::BlockId(kind),
                             static_cast<std::uint32_t>(payload.size()), argument);
  AppendBytes(out, payload);
}

// Each frame is appended as sound, then picture, then any extra blocks. With a frame_count of 0
// the loop does not run, and the movie is just the three opening blocks and the closing
// header-only block.
std::vector<std::uint8_t> BuildMovie(const MovieRecipe& recipe) {
  std::vector<std::uint8_t> out;
  AppendBlock(out, kBlockStart, 0, {});
  AppendBlock(out, kBlockInfo, 0, InfoPayload(recipe));
  AppendBlock(out, kBlockTable, 1, TablePayload(recipe.scene));
  const SoundTrack track =
      recipe.sound == MovieSound::kNone ? SoundTrack{} : MakeSoundTrack(recipe.frame_count);
  for (int frame = 0; frame < recipe.frame_count; ++frame) {
    if (recipe.sound != MovieSound::kNone) AppendSound(out, track, recipe.sound, frame);
    AppendFrame(out, recipe, frame);
    if (frame == 0) AppendHeaderOnly(out, frame);
    // Integer division picks the frame: with 10 frames the marker follows frame 5. With a single
    // frame it follows frame 0, after the header-only block.
    if (frame == recipe.frame_count / 2) {
      std::vector<std::uint8_t> marker;
      AppendU32(marker, static_cast<std::uint32_t>(frame));
      AppendBlock(out, kBlockMarker, 0, marker);
    }
  }
  // Frames are numbered from 0, so the closing block's argument is one more than the last frame's
  // number.
  AppendHeaderOnly(out, recipe.frame_count);
  return out;
}

}  // namespace sample_cd
