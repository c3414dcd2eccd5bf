// Test tones for the sample movies' sound tracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sample_cd {

inline constexpr int kSampleRate = 22050;

// A sine whose pitch glides exponentially from start_hz to end_hz over sample_count samples,
// with short fades at both ends to avoid clicks.
std::vector<std::int16_t> SineSweep(double start_hz, double end_hz, std::size_t sample_count,
                                    double amplitude);

}  // namespace sample_cd
