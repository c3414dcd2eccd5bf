// The timing rule of muxer/frame_timing.h, in exact integer arithmetic: a time is worked out
// from sample counts each time, so that rounding never adds up along a movie.
#include "muxer/frame_timing.h"

#include <algorithm>

namespace morlap_mkv {
namespace {

__extension__ using Wide = unsigned __int128;

// a * b / c, rounded down, without overflow for any 64-bit a and b.
std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return static_cast<std::uint64_t>(Wide{a} * b / c);
}

std::uint64_t FpsTime(const FrameClock& clock, std::uint64_t frames) {
  return MulDiv(frames, kSecond, clock.fps);
}

// The j-th of k frames spread from sample s to sample s + n: (s + j n / k) / 22050 seconds.
std::uint64_t SpreadTime(std::uint64_t s, std::uint64_t n, std::uint64_t j, std::uint64_t k) {
  const Wide samples_times_k = Wide{s} * k + Wide{j} * n;
  return static_cast<std::uint64_t>(samples_times_k * kSecond / (Wide{kSampleRate} * k));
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
