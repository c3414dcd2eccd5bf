// The timing rule of muxer/frame_timing.h, in exact integer arithmetic: a time is worked out
// from sample counts each time, so that rounding never adds up along a movie.
#include "muxer/frame_timing.h"

#include <algorithm>

namespace morlap_mkv {
namespace {

// 128-bit unsigned arithmetic from 64-bit halves, as no 32-bit build has a 128-bit type.
struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

Wide Multiply(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kHalf = 0xFFFFFFFFu;
  const std::uint64_t a_low = a & kHalf, a_high = a >> 32, b_low = b & kHalf, b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t middle1 = a_high * b_low + (low_low >> 32);
  const std::uint64_t middle2 = a_low * b_high + (middle1 & kHalf);
  return {a_high * b_high + (middle1 >> 32) + (middle2 >> 32), (middle2 << 32) | (low_low & kHalf)};
}

Wide Add(Wide a, Wide b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

// n / d, for a quotient that fits 64 bits and d below 2^63, by long division; `remainder` gets
// what is left.
std::uint64_t Divide(Wide n, std::uint64_t d, std::uint64_t& remainder) {
  if (n.high == 0) {  // every movie's times: the long division is for the rest
    remainder = n.low % d;
    return n.low / d;
  }
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const std::uint64_t word = bit >= 64 ? n.high : n.low;
    rest = rest << 1 | (word >> (bit % 64) & 1);
    quotient <<= 1;
    if (rest >= d) {
      rest -= d;
      quotient |= 1;
    }
  }
  remainder = rest;
  return quotient;
}

// a * b / c, rounded down.
std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t remainder = 0;
  return Divide(Multiply(a, b), c, remainder);
}

std::uint64_t FpsTime(const FrameClock& clock, std::uint64_t frames) {
  return MulDiv(frames, kSecond, clock.fps);
}

// The j-th of k frames spread from sample s to sample s + n: (s + j n / k) / 22050 seconds,
// rounded down. With j n / k = q + r / k and (s + q) 10^9 = 22050 a + b, that is
// a + (b k + r 10^9) / (22050 k).
std::uint64_t SpreadTime(std::uint64_t s, std::uint64_t n, std::uint64_t j, std::uint64_t k) {
  std::uint64_t r = 0;
  const std::uint64_t q = Divide(Multiply(j, n), k, r);
  std::uint64_t b = 0;
  const std::uint64_t a = Divide(Multiply(s + q, kSecond), kSampleRate, b);
  std::uint64_t unused = 0;
  return a + Divide(Add(Multiply(b, k), Multiply(r, kSecond)), kSampleRate * k, unused);
}

}  // namespace

std::uint64_t SampleTime(std::uint64_t samples) { return MulDiv(samples, kSecond, kSampleRate); }

std::uint64_t ToMilliseconds(std::uint64_t nanoseconds) { return (nanoseconds + 500000) / 1000000; }

FrameClock StartClock(const MovieShape& shape, unsigned fps) {
  FrameClock clock;
  clock.shape = shape;
  clock.fps = std::max(fps, 1U);
  return clock;
}

bool NeedsRun(const FrameClock& clock) {
  return clock.shape.samples > 0 && clock.shape.interleaved && !clock.in_run;
}

void OpenRun(FrameClock& clock, std::uint64_t samples_before, const FrameRun& run) {
  clock.in_run = true;
  clock.run = run;
  clock.run.frames = std::max<std::uint64_t>(run.frames, 1);
  clock.run_start = samples_before;
  clock.run_index = 0;
  // After the last sound: the spacing of the frame before, or of the frame rate.
  const std::uint64_t start = SampleTime(samples_before);
  clock.run_spacing =
      clock.index > 0 && start > clock.last ? start - clock.last : FpsTime(clock, 1);
}

std::uint64_t NextFrameTime(FrameClock& clock) {
  const MovieShape& shape = clock.shape;
  std::uint64_t time = 0;
  if (shape.samples == 0) {
    time = FpsTime(clock, clock.index);
  } else if (!shape.interleaved) {
    time = SpreadTime(0, shape.samples, clock.index, std::max<std::uint64_t>(shape.frames, 1));
  } else if (clock.run.samples_after > 0) {
    time = SpreadTime(clock.run_start, clock.run.samples_after, clock.run_index, clock.run.frames);
  } else {
    time = SampleTime(clock.run_start) + clock.run_index * clock.run_spacing;
  }
  ++clock.run_index;
  if (clock.index > 0) clock.previous = clock.last;
  clock.last = time;
  ++clock.index;
  return time;
}

void SoundPassed(FrameClock& clock) { clock.in_run = false; }

std::uint64_t LastFrameDuration(const FrameClock& clock) {
  if (clock.index >= 2) return clock.last - clock.previous;
  if (clock.index == 1 && clock.shape.samples > 0 && !clock.shape.interleaved) {
    return SampleTime(clock.shape.samples);
  }
  return FpsTime(clock, 1);
}

std::uint64_t MovieDuration(const FrameClock& clock) {
  const std::uint64_t frames_end = clock.index > 0 ? clock.last + LastFrameDuration(clock) : 0;
  return std::max(frames_end, SampleTime(clock.shape.samples));
}

}  // namespace morlap_mkv
