// The square-law steps, one byte at a time.
#include "testkit/square_law.h"

#include "testkit/byte_order.h"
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

void DecodeInto(SoundModel& model, std::span<const std::uint8_t> piece,
                std::vector<std::uint8_t>& out) {
  if (!model.stereo) {
    for (const std::uint8_t byte : piece) {
      model.left = Step(model.left, byte);
      AppendU16(out, model.left);
      AppendU16(out, model.left);
    }
    return;
  }
  for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
    model.left = Step(model.left, piece[i]);
    model.right = Step(model.right, piece[i + 1]);
    AppendU16(out, model.left);
    AppendU16(out, model.right);
  }
}

std::uint64_t SampleBytes(std::uint8_t kind, std::uint64_t size) {
  return kind == kStereoKind ? size / 2 * 4 : size * 4;
}

}  // namespace testkit
