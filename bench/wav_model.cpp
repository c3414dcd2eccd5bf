// The square-law steps and the WAV header, written out the plain way.
#include "bench/wav_model.h"

#include <string_view>

namespace bench {
namespace {

// Byte b below 0x80 adds b * b, from 0x80 on subtracts (b - 0x80) squared, modulo 65536.
std::uint16_t Step(std::uint16_t predictor, std::uint8_t byte) {
  const int magnitude = byte & 0x7F;
  const int delta = byte < 0x80 ? magnitude * magnitude : -magnitude * magnitude;
  // The sum is an int, so it may leave 16 bits before the mask wraps it: predictor 5 and byte 0x83
  // give 5 - 9 = -4, stored as 65532.
  return static_cast<std::uint16_t>((predictor + delta) & 0xFFFF);
}

// Low byte first, as WAV samples are stored.
void PutSample(std::vector<std::uint8_t>& out, std::uint16_t sample) {
  out.push_back(static_cast<std::uint8_t>(sample & 0xFF));
  out.push_back(static_cast<std::uint8_t>(sample >> 8));
}

// Little-endian; bits of `value` above `bytes` bytes are dropped. The caller keeps `at + bytes`
// within the header.
void Put(std::span<std::uint8_t> header, std::size_t at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    header[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

void PutText(std::span<std::uint8_t> header, std::size_t at, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) header[at + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace

SoundModel StartSound(std::uint8_t kind, std::uint16_t argument) {
  SoundModel model;
  model.stereo = kind == kStereoKind;
  if (model.stereo) {
    // The argument's high byte seeds the left channel and its low byte the right, each as the top
    // byte of a predictor. Flipping the top bit turns 0x80 into 0, the middle of the signed range.
    model.left = static_cast<std::uint16_t>((argument & 0xFF00) ^ 0x8000);
    model.right = static_cast<std::uint16_t>(((argument & 0x00FF) << 8) ^ 0x8000);
  } else {
    // Mono uses all 16 bits of the argument; `right` stays unused.
    model.left = static_cast<std::uint16_t>(argument ^ 0x8000);
  }
  return model;
}

// The predictors stay in `model` between calls, so the pieces of one payload must come in order,
// and each block needs a fresh StartSound.
void DecodeInto(SoundModel& model, std::span<const std::uint8_t> piece,
                std::vector<std::uint8_t>& out) {
  if (!model.stereo) {
    for (const std::uint8_t byte : piece) {
      model.left = Step(model.left, byte);
      PutSample(out, model.left);
      // Written twice because the file is stereo throughout: both channels get the mono sample.
      PutSample(out, model.left);
    }
    return;
  }
  for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
    model.left = Step(model.left, piece[i]);
    model.right = Step(model.right, piece[i + 1]);
    PutSample(out, model.left);
    PutSample(out, model.right);
  }
}

std::uint64_t SampleBytes(std::uint8_t kind, std::uint64_t size) {
  // Halving first drops an odd last byte, as DecodeInto does: 5 stereo bytes yield 8, 5 mono bytes
  // yield 20.
  return kind == kStereoKind ? size / 2 * 4 : size * 4;
}

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint64_t sample_bytes) {
  std::array<std::uint8_t, kWavHeaderSize> header{};
  PutText(header, 0, "RIFF");
  // For 100 sample bytes this is 136, the 144 bytes of the file less the 8 up to and including
  // this field.
  Put(header, 4, sample_bytes + kWavHeaderSize - 8, 4);
  PutText(header, 8, "WAVEfmt ");
  Put(header, 16, 16, 4);
  // From here the format fields: PCM, 2 channels, the sample rate, 88200 bytes per second, 4 bytes
  // per sample pair, 16 bits per sample.
  Put(header, 20, 1, 2);
  Put(header, 22, 2, 2);
  Put(header, 24, 22050, 4);
  Put(header, 28, 22050 * 4, 4);
  Put(header, 32, 4, 2);
  Put(header, 34, 16, 2);
  PutText(header, 36, "data");
  Put(header, 40, sample_bytes, 4);
  return header;
}

}  // namespace bench
