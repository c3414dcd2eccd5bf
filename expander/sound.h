// Sound output: the sound blocks of a movie decoded into one 16-bit stereo WAV file beside it,
// created at the first sound block and given its sizes when the movie's blocks end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "expander/block_header.h"
#include "expander/movie_state.h"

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

// Decode the payload of a mono or stereo sound block into the movie's sound file, creating it
// first if needed, and count the block. A sound file that cannot be created or written, or that
// the block's samples would take past kLargestWavData, is reported ("  Error writing WAV file")
// and the block does not count; a block that does not fit appends nothing.
void DecodeMonoBlock(MovieState& state, const BlockHeader& header);
void DecodeStereoBlock(MovieState& state, const BlockHeader& header);

// Creates BaseName + ".wav" and writes the header template; false when it cannot be created.
// A failed header write throws platform::IoFailure.
bool OpenSoundFile(MovieState& state);

// Writes both size fields, closes the sound file and marks it closed; a failure of either is
// reported with the WAV error line.
void FinishSoundFile(MovieState& state);

}  // namespace morlap
