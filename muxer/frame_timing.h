// When each frame of a movie is shown. The movie says it through where its frames stand among
// its sound blocks:
// - interleaved (sound between two frames): a frame is shown at the position the sound has
//   reached where it stands (stereo samples decoded before it, at 22050 a second); frames with
//   no sound between them are spread evenly up to the next sound position; frames after the
//   last sound keep the spacing of the frame before them;
// - sound all before or after the frames (none between two): the frames are spread evenly over
//   the sound's length;
// - no sound: one frame every 1/fps seconds.
// The last frame lasts as long as the one before it; the movie lasts until the later of its
// last frame's end and its sound's end. Times are nanoseconds.
#pragma once

#include <cstdint>

namespace morlap_mkv {

constexpr std::uint64_t kSampleRate = 22050;
constexpr std::uint64_t kSecond = 1000000000;
constexpr unsigned kDefaultFps = 15;

// What the scan of the whole movie found.
struct MovieShape {
  std::uint64_t frames = 0;
  std::uint64_t samples = 0;
  bool interleaved = false;  // some sound stands between two frames
};

// A run: frames with no sound between them, and the sound after them up to the next frame (0
// when none follows).
struct FrameRun {
  std::uint64_t frames = 0;
  std::uint64_t samples_after = 0;
};

struct FrameClock {
  MovieShape shape;
  unsigned fps = kDefaultFps;
  std::uint64_t index = 0;  // of the next frame in the movie
  bool in_run = false;      // false: the next frame opens a run (the caller gives it)
  FrameRun run;
  std::uint64_t run_start = 0;  // samples before the run
  std::uint64_t run_index = 0;
  std::uint64_t run_spacing = 0;  // after the last sound
  std::uint64_t previous = 0;     // the two frames shown last
  std::uint64_t last = 0;
};

// The time of `samples` stereo samples.
std::uint64_t SampleTime(std::uint64_t samples);
// Nanoseconds to the file's 1 ms units, rounded to the nearest.
std::uint64_t ToMilliseconds(std::uint64_t nanoseconds);

FrameClock StartClock(const MovieShape& shape, unsigned fps);
// Whether the next frame opens a run: the caller then looks ahead and calls OpenRun.
bool NeedsRun(const FrameClock& clock);
void OpenRun(FrameClock& clock, std::uint64_t samples_before, const FrameRun& run);
// The time of the next frame.
std::uint64_t NextFrameTime(FrameClock& clock);
// Sound came after the frames so far: the next frame opens a run.
void SoundPassed(FrameClock& clock);
// How long the last frame lasts, and the whole movie, once every frame has its time.
std::uint64_t LastFrameDuration(const FrameClock& clock);
std::uint64_t MovieDuration(const FrameClock& clock);

}  // namespace morlap_mkv
