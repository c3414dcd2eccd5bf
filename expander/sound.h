// Sound output: the sound blocks of a movie decoded into one 16-bit stereo WAV file beside it,
// created at the first sound block and given its sizes when the movie's blocks end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "expander/block_header.h"
#include "expander/movie_state.h"
#include "ordered/ordered_run.h"

namespace morlap {

constexpr std::size_t kWavHeaderBytes = 44;

// The header every sound file starts with, its two size fields still 0:
//    0  "RIFF"     4  RIFF size (file size - 8)   8  "WAVE"
//   12  "fmt "    16  16, format chunk size      20  1, PCM        22  2 channels
//   24  22050 samples per second                 28  88200 bytes per second
//   32  4 bytes per frame                        34  16 bits per sample
//   36  "data"    40  data size (file size - 44)
std::array<std::uint8_t, kWavHeaderBytes> WavHeaderTemplate();

// A size field as stored at offset 4 or 40: 32 bits, little-endian (larger values wrap, which is
// why no sound file is ever let grow past kLargestWavData bytes of samples).
std::array<std::uint8_t, 4> WavSizeField(std::uint64_t value);

// The most sample data a sound file may hold: its RIFF size, 36 bytes more, must fit 32 bits.
constexpr std::uint64_t kLargestWavData = 0xFFFFFFFFu - 36;

// Whether a sound file of `file_size` bytes (header included) can take `sample_bytes` more and
// still state its sizes truly.
bool WavHasRoomFor(std::uint64_t file_size, std::uint64_t sample_bytes);

enum class Channels { kMono, kStereo };

// Prepares a mono or stereo sound block whose header was read, creating the sound file first if
// needed: reads the payload for the ahead part, which decodes it into its place at the end of
// the samples so far, and counts the block; a payload too large for the arena is decoded and
// appended here at the front. A sound file that cannot be created, and a block whose samples
// would take it past kLargestWavData, are reported ("  Error writing WAV file") and the block
// does not count; a block that does not fit appends nothing.
ordered::Next PrepareSoundBlock(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header,
                                Channels channels, ordered::Turn turn);

// The ahead part: decodes the payload a slice at a time and writes the samples at their place;
// kFailed when a write fails.
ordered::Ahead WriteSound(BlockJob& job, WriterScratch& scratch);

// Cuts the sound file to the samples so far, writes both size fields, closes it and marks it
// closed; a failure of any is reported with the WAV error line.
void FinishSoundFile(MovieExpansion& expansion);

// Cuts an open sound file to the samples so far: what stood past them in a file written over is
// gone, also when a failure ends the movie.
void CutSoundFile(MovieExpansion& expansion);

// Makes the sound file open in `file` a WAV of no samples: cut back to its header, its size
// fields those of its length (of whatever length is left where the cut fails). Failures are not
// reported: this is for a file that was to be removed and could not be.
void EmptySoundFile(platform::File& file);

extern const std::string_view kWavError;

}  // namespace morlap
