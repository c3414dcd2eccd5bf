// Sound output: the sound blocks of a movie decoded into one 16-bit stereo WAV file beside it,
// created at the first sound block and given its sizes when the movie's blocks end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "expander/block_stream.h"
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

// A size field as stored at offset 4 or 40: 32 bits, little-endian (larger sizes wrap).
std::array<std::uint8_t, 4> WavSizeField(std::uint64_t value);

// Decode the payload of a mono or stereo sound block into the movie's sound file, creating it
// first if needed, and count the block. A sound file that cannot be created or written is
// reported ("  Error writing WAV file") and the block does not count.
void DecodeMonoBlock(MovieState& state, const BlockHeader& header);
void DecodeStereoBlock(MovieState& state, const BlockHeader& header);

// Creates BaseName + ".wav" and writes the header template; false when it cannot be created.
// A failed header write throws platform::IoFailure.
bool OpenSoundFile(MovieState& state);

// Writes both size fields, closes the sound file and marks it closed; a failure of either is
// reported with the WAV error line.
void FinishSoundFile(MovieState& state);

}  // namespace morlap
