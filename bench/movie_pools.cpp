// Pictures with gradients and a grain of varying strength (the grain sets the JPEG size, from
// about 30 to 100 KiB at 640 x 480), and sound cut from two sweeps.
#include "bench/movie_pools.h"

#include "bench/content.h"
#include "sample_cd/jpeg_writer.h"
#include "sample_cd/tone.h"

namespace bench {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPictures = 12;
constexpr int kSoundBlocks = 8;
constexpr double kAmplitude = 9000.0;

// Gradient plus grain can leave the byte range; a bare cast would wrap 260 round to 4, a dark
// speck in a bright area.
std::uint8_t Clamp(int value) {
  return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

sample_cd::RgbImage PaintPicture(int index) {
  sample_cd::RgbImage image{kWidth, kHeight, {}};
  image.rgb.reserve(std::size_t{kWidth} * kHeight * 3);
  // Seeded from the index alone, so each picture has a grain of its own that does not depend on
  // the others.
  RandomStream grain{static_cast<std::uint64_t>(index) + 77};
  // Runs 8, 14, 20, 26, 32, 38 and then again for pictures 6 to 11, which differ in seed and
  // gradients.
  const int strength = 8 + 6 * (index % 6);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Centred on about zero: strength 8 gives -4 to 3, strength 38 gives -19 to 18.
      const int noise = static_cast<int>(NextWord(grain) % 256) * strength / 256 - strength / 2;
      image.rgb.push_back(Clamp(x * 255 / kWidth + noise));
      image.rgb.push_back(Clamp(y * 255 / kHeight + 20 * index - noise));
      image.rgb.push_back(Clamp(((x + y) * (index + 1)) % 256 + noise / 2));
    }
  }
  return image;
}

}  // namespace

MoviePools MakePools(std::size_t samples_per_block) {
  MoviePools pools;
  for (int i = 0; i < kPictures; ++i) pools.jpegs.push_back(sample_cd::EncodeJpeg(PaintPicture(i)));
  // A whole number of blocks, so no subspan below reaches past the end of a sweep. 2205 samples
  // per block make 17640.
  const std::size_t count = samples_per_block * kSoundBlocks;
  const std::vector<std::int16_t> up = sample_cd::SineSweep(110.0, 3520.0, count, kAmplitude);
  const std::vector<std::int16_t> down = sample_cd::SineSweep(3520.0, 110.0, count, kAmplitude);
  for (std::size_t first = 0; first < count; first += samples_per_block) {
    const std::span<const std::int16_t> left = std::span(up).subspan(first, samples_per_block);
    const std::span<const std::int16_t> right = std::span(down).subspan(first, samples_per_block);
    pools.mono.push_back(sample_cd::EncodeMonoBlock(left));
    // Left rises while right falls, so a decoder that swaps the channels gives different samples.
    pools.stereo.push_back(sample_cd::EncodeStereoBlock(left, right));
  }
  return pools;
}

}  // namespace bench
