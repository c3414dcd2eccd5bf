// Sound blocks and the WAV file they are appended to.
#include "expander/sound.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "expander/output_names.h"
#include "expander/sound_decoder.h"
#include "platform/failure.h"

namespace morlap {
namespace {

using ordered::Next;
using ordered::Turn;

// Pieces of a payload are cut at even offsets, so no stereo pair straddles two of them.
static_assert(kPieceBytes % 2 == 0);

void PutU16(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
  out[offset] = static_cast<std::uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

void PutU32(std::span<std::uint8_t> out, std::size_t offset, std::uint64_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(std::span<std::uint8_t> out, std::size_t offset, std::string_view tag) {
  for (std::size_t i = 0; i < tag.size(); ++i) out[offset + i] = static_cast<std::uint8_t>(tag[i]);
}

// The sample bytes a payload of `payload` bytes decodes to: a frame per mono byte, a frame per
// stereo pair.
std::uint64_t SampleBytes(std::uint64_t payload, Channels channels) {
  return channels == Channels::kMono ? payload * kMonoOutputPerByte
                                     : payload / 2 * kMonoOutputPerByte;
}

// Whether the block's samples still fit the sizes the header can state. A size field may claim
// more than the movie holds, and such a block decodes only what is there, so the payload counted
// is the part of it that the movie still holds.
bool BlockFits(MovieExpansion& expansion, const BlockHeader& header, Channels channels) {
  const std::uint64_t movie_size = platform::Size(expansion.movie_file);
  const std::uint64_t position = expansion.state.position;
  const std::uint64_t held = movie_size > position ? movie_size - position : 0;
  const std::uint64_t payload = std::min<std::uint64_t>(header.size, held);
  return WavHasRoomFor(expansion.state.wav_end, SampleBytes(payload, channels));
}

// How the sound file came to be open, or not.
enum class Opening { kOpen, kFront, kFailed };

// A new file, or an existing one that is not the movie, written over from its start at the front
// once the lines before it are written, as that cannot be undone; whatever is left of it past
// the new samples is cut off when the movie ends (FinishSoundFile, CutSoundFile). Alongside
// other blocks a failure may owe itself to them (a folder they filled): the block is prepared
// again at the front.
Opening OpenSoundFile(MovieExpansion& expansion, BlockJob& job, Turn turn) {
  if (expansion.state.wav_open) return Opening::kOpen;
  SoundFile& sound = expansion.sound_file;
  const std::string name = SoundFileName(MovieBaseName(expansion));
  switch (platform::CreateNew(name, sound.file)) {
    case platform::CreateStatus::kCreated:
      sound.created_new = true;
      expansion.state.wav_earlier_length = 0;
      break;
    case platform::CreateStatus::kNameTaken:
      if (turn == Turn::kAhead) return Opening::kFront;
      ordered::WriteSaid(expansion.console, job.said);
      // An output that would be the movie itself, or one still to come, counts as not creatable.
      if (IsMovieToCome(expansion, name) ||
          !platform::OpenToOverwrite(name, expansion.inputs, sound.file)) {
        return Opening::kFailed;
      }
      if (!platform::TrySize(sound.file, expansion.state.wav_earlier_length)) {
        platform::TryClose(sound.file);
        return Opening::kFailed;
      }
      sound.created_new = false;
      break;
    case platform::CreateStatus::kFailed:
      return turn == Turn::kAhead ? Opening::kFront : Opening::kFailed;
  }
  expansion.state.wav_open = true;
  expansion.state.wav_end = kWavHeaderBytes;  // the file was new or emptied
  platform::Write(sound.file, WavHeaderTemplate());
  return Opening::kOpen;
}

Predictors BlockSeeds(const BlockHeader& header, Channels channels) {
  Predictors predictors = StereoSeeds(header.argument);
  if (channels == Channels::kMono) predictors.left = MonoSeed(header.argument);
  return predictors;
}

// Decodes piece by piece and appends at the end of the samples so far; every block before is
// committed. The predictors carry across pieces of one payload, never across blocks. A block
// that would take the file past the sizes its header can state is not appended at all. After a
// failed append the rest of the payload is still read, so the next header is found where it is,
// but nothing more is written for this block.
Next AppendSoundBlock(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header,
                      Channels channels) {
  if (!BlockFits(expansion, header, channels)) {
    DropPayload(expansion, job, header.size);
    ordered::Say(job.said, std::string(kWavError));
    return Next::kCommit;
  }
  ++expansion.state.sound_blocks;
  SoundJob& sound = job.output.emplace<SoundJob>();
  sound.offset = expansion.state.wav_end;  // where a failed append is cut back to
  platform::File& file = expansion.sound_file.file;
  platform::Seek(file, expansion.state.wav_end);
  Predictors predictors = BlockSeeds(header, channels);
  const std::span<std::uint8_t> samples = expansion.stream.wav_bytes;
  // Should the movie grow while it is read, the guard holds all the same: no piece goes past it.
  std::uint64_t file_size = expansion.state.wav_end;
  for (std::uint32_t remaining = header.size; remaining > 0;) {
    const std::span<const std::uint8_t> piece = NextPayloadPiece(expansion, job, remaining);
    const std::size_t decoded = channels == Channels::kMono
                                    ? DecodeMonoPiece(piece, predictors.left, samples)
                                    : DecodeStereoPiece(piece, predictors, samples);
    if (!sound.write_failed && WavHasRoomFor(file_size, decoded) &&
        platform::TryWrite(file, samples.first(decoded))) {
      file_size += decoded;
      sound.written += decoded;
    } else {
      sound.write_failed = true;
    }
  }
  expansion.state.wav_end = file_size;
  return Next::kCommit;
}

// Reads the payload into the arena for the ahead part, with the place its samples take at the
// end of the sound file. What the movie holds of the payload is what is decoded, so the size
// check judges that, as BlockFits does.
Next QueueSoundBlock(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header,
                     Channels channels, std::uint8_t* room) {
  const std::size_t held = ReadMovie(expansion, {room, header.size});
  if (held < header.size) job.cut_short = true;
  const std::uint64_t samples = SampleBytes(held, channels);
  if (!WavHasRoomFor(expansion.state.wav_end, samples)) {
    ordered::Say(job.said, std::string(kWavError));
    return Next::kCommit;
  }
  ++expansion.state.sound_blocks;
  if (samples == 0) return Next::kCommit;
  SoundJob& sound = job.output.emplace<SoundJob>();
  sound.stereo = channels == Channels::kStereo;
  job.bytes = room;
  job.size = held;
  sound.file = &expansion.sound_file.file;
  sound.offset = expansion.state.wav_end;
  sound.predictors = BlockSeeds(header, channels);
  expansion.state.wav_end += samples;
  return Next::kAhead;
}

bool PatchSizes(platform::File& file) {
  std::uint64_t size = 0;
  return platform::TrySize(file, size) && platform::TryWriteAt(file, 4, WavSizeField(size - 8)) &&
         platform::TryWriteAt(file, 40, WavSizeField(size - kWavHeaderBytes));
}

}  // namespace

std::array<std::uint8_t, kWavHeaderBytes> WavHeaderTemplate() {
  std::array<std::uint8_t, kWavHeaderBytes> header{};
  PutTag(header, 0, "RIFF");
  PutTag(header, 8, "WAVE");
  PutTag(header, 12, "fmt ");
  PutU32(header, 16, 16);
  PutU16(header, 20, 1);
  PutU16(header, 22, 2);
  PutU32(header, 24, 22050);
  PutU32(header, 28, 88200);
  PutU16(header, 32, 4);
  PutU16(header, 34, 16);
  PutTag(header, 36, "data");
  return header;
}

bool WavHasRoomFor(std::uint64_t file_size, std::uint64_t sample_bytes) {
  const std::uint64_t data = file_size > kWavHeaderBytes ? file_size - kWavHeaderBytes : 0;
  return sample_bytes <= kLargestWavData && data <= kLargestWavData - sample_bytes;
}

std::array<std::uint8_t, 4> WavSizeField(std::uint64_t value) {
  std::array<std::uint8_t, 4> field{};
  PutU32(field, 0, value);
  return field;
}

const std::string_view kWavError = "  Error writing WAV file";

Next PrepareSoundBlock(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header,
                       Channels channels, Turn turn) {
  switch (OpenSoundFile(expansion, job, turn)) {
    case Opening::kOpen:
      break;
    case Opening::kFront:
      return Next::kReadAgainAtFront;
    case Opening::kFailed:
      ordered::Say(job.said, std::string(kWavError));
      DropPayload(expansion, job, header.size);
      return Next::kCommit;
  }
  if (header.size > kLargestQueuedPayload) {
    if (turn == Turn::kAhead) return Next::kReadAgainAtFront;
    return AppendSoundBlock(expansion, job, header, channels);
  }
  std::uint8_t* const room = ArenaRoom(expansion, header.size, turn);
  if (room == nullptr) return Next::kReadAgainAtFront;
  return QueueSoundBlock(expansion, job, header, channels, room);
}

ordered::Ahead WriteSound(BlockJob& job, WriterScratch& scratch) {
  SoundJob& sound = std::get<SoundJob>(job.output);
  const std::span<const std::uint8_t> payload(job.bytes, job.size);
  // The slice is even, so no stereo pair straddles two slices.
  static_assert(WriterScratch::kSoundSlice % 2 == 0);
  const std::span<std::uint8_t> samples = scratch.samples.Get(WriterScratch::kSampleBytes);
  std::uint64_t offset = sound.offset;
  for (std::size_t done = 0; done < payload.size(); done += WriterScratch::kSoundSlice) {
    const auto slice =
        payload.subspan(done, std::min(WriterScratch::kSoundSlice, payload.size() - done));
    const std::size_t decoded = sound.stereo
                                    ? DecodeStereoPiece(slice, sound.predictors, samples)
                                    : DecodeMonoPiece(slice, sound.predictors.left, samples);
    if (!platform::TryWriteAt(*sound.file, offset, samples.first(decoded))) {
      sound.write_failed = true;
      return ordered::Ahead::kFailed;
    }
    offset += decoded;
    sound.written += decoded;
  }
  return ordered::Ahead::kDone;
}

namespace {

// A file written over may hold more than the samples so far, and so may a new one where cutting
// back an undone block's samples failed; cutting a file to the length it has costs nothing.
bool CutToSamples(MovieExpansion& expansion) {
  const SoundFile& sound = expansion.sound_file;
  return !sound.file.is_open() ||
         platform::TryResize(expansion.sound_file.file, expansion.state.wav_end);
}

}  // namespace

void CutSoundFile(MovieExpansion& expansion) { CutToSamples(expansion); }

void EmptySoundFile(platform::File& file) {
  platform::TryResize(file, kWavHeaderBytes);
  PatchSizes(file);
}

void FinishSoundFile(MovieExpansion& expansion) {
  const bool cut = CutToSamples(expansion);
  const bool patched = PatchSizes(expansion.sound_file.file) && cut;
  const bool closed = platform::TryClose(expansion.sound_file.file);
  expansion.state.wav_open = false;
  if (!patched || !closed) platform::WriteLine(expansion.console, kWavError);
}

}  // namespace morlap
