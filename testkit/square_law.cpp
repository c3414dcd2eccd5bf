// The square-law steps, one byte at a time.
#include "testkit/square_law.h"

#include "testkit/records.h"

namespace testkit {
namespace {

std::uint16_t Step(std::uint16_t predictor, std::uint8_t byte) {
  const int magnitude = byte & 0x7F;
  const int delta = byte < 0x80 ? magnitude * magnitude : -magnitude * magnitude;
  return static_cast<std::uint16_t>((predictor + delta) & 0xFFFF);
}

}  // namespace

SoundModel StartSound(std::uint8_t kind, std::uint16_t argument) {
  SoundModel model;
  model.stereo = kind == kStereoKind;
  if (model.stereo) {
    model.left = static_cast<std::uint16_t>((argument & 0xFF00) ^ 0x8000);
    model.right = static_cast<std::uint16_t>(((argument & 0x00FF) << 8) ^ 0x8000);
  } else {
    model.left = static_cast<std::uint16_t>(argument ^ 0x8000);
  }
  return model;
}

// Writes the samples in place rather than appending byte by byte: the fuzz targets' models
// decode every sound of every run, and the sweep makes tens of thousands of runs.
void DecodeInto(SoundModel& model, std::span<const std::uint8_t> piece,
                std::vector<std::uint8_t>& out) {
  const std::size_t frames = model.stereo ? piece.size() / 2 : piece.size();
  const std::size_t start = out.size();
  out.resize(start + frames * 4);
  std::uint8_t* at = out.data() + start;
  const auto put = [&at](std::uint16_t sample) {
    *at++ = static_cast<std::uint8_t>(sample & 0xFFu);
    *at++ = static_cast<std::uint8_t>(sample >> 8);
  };
  for (std::size_t frame = 0; frame < frames; ++frame) {
    if (model.stereo) {
      model.left = Step(model.left, piece[2 * frame]);
      model.right = Step(model.right, piece[2 * frame + 1]);
      put(model.left);
      put(model.right);
    } else {
      model.left = Step(model.left, piece[frame]);
      put(model.left);
      put(model.left);
    }
  }
}

std::uint64_t SampleBytes(std::uint8_t kind, std::uint64_t size) {
  return kind == kStereoKind ? size / 2 * 4 : size * 4;
}

}  // namespace testkit
