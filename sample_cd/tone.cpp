// Sine sweep generation. The phase is accumulated sample by sample so the pitch glides
// smoothly without jumps.
#include "sample_cd/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sample_cd {
namespace {

// At 22050 Hz this fade lasts about 10 ms.
constexpr std::size_t kFadeSamples = 220;

double FadeGain(std::size_t index, std::size_t count) {
  // Distance to the nearer end: sample 0 gets gain 0 and sample 110 gets 0.5. Needs index < count,
  // which the loop in SineSweep guarantees even for an empty sweep.
  const std::size_t from_edge = std::min(index, count - 1 - index);
  if (from_edge >= kFadeSamples) return 1.0;
  return static_cast<double>(from_edge) / static_cast<double>(kFadeSamples);
}

}  // namespace

std::vector<std::int16_t> SineSweep(double start_hz, double end_hz, std::size_t sample_count,
                                    double amplitude) {
  std::vector<std::int16_t> samples;
  samples.reserve(sample_count);
  double phase = 0.0;
  for (std::size_t i = 0; i < sample_count; ++i) {
    const double position = static_cast<double>(i) / static_cast<double>(sample_count);
    // Equal steps of position multiply the pitch equally: from 200 to 800 Hz, the halfway point is
    // 400 Hz.
    const double frequency = start_hz * std::pow(end_hz / start_hz, position);
    const double value = amplitude * FadeGain(i, sample_count) * std::sin(phase);
    samples.push_back(static_cast<std::int16_t>(std::lround(value)));
    // Dropping whole turns leaves the sine unchanged and keeps phase small.
    phase =
        std::fmod(phase + 2.0 * std::numbers::pi * frequency / kSampleRate, 2.0 * std::numbers::pi);
  }
  return samples;
}

}  // namespace sample_cd
