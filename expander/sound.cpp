// Sound blocks and the WAV file they are appended to.
#include "expander/sound.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "expander/frame_queue.h"
#include "expander/output_names.h"
#include "expander/sound_decoder.h"
#include "platform/failure.h"

namespace morlap {
namespace {

constexpr std::string_view kWavError = "  Error writing WAV file";

enum class Channels { kMono, kStereo };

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
bool BlockFits(MovieState& state, const BlockHeader& header, Channels channels) {
  const std::uint64_t movie_size = platform::Size(state.movie_file);
  const std::uint64_t position = platform::Position(state.movie_file);
  const std::uint64_t held = movie_size > position ? movie_size - position : 0;
  const std::uint64_t payload = std::min<std::uint64_t>(header.size, held);
  return WavHasRoomFor(platform::Size(state.sound_file.file), SampleBytes(payload, channels));
}

// While tickets are in flight a failure may owe itself to them (a disk they filled): it is a
// failure event, and the block is done again serially. Otherwise it is reported.
void ReportWavFailure(MovieState& state) {
  if (TicketsInFlight(state)) {
    state.failure_event = true;
    return;
  }
  Say(state, kWavError);
}

bool EnsureSoundFile(MovieState& state) {
  if (state.sound_file.file.is_open() || OpenSoundFile(state)) return true;
  ReportWavFailure(state);
  return false;
}

// A new file, or an existing one that is not the movie, emptied once everything before it is
// reported.
bool CreateSoundFile(MovieState& state, const std::string& name) {
  SoundFile& sound = state.sound_file;
  switch (platform::CreateNew(name, sound.file)) {
    case platform::CreateStatus::kCreated:
      sound.created_new = true;
      return true;
    case platform::CreateStatus::kNameTaken:
      return Settle(state) && platform::ReplaceExisting(name, state.inputs, sound.file);
    case platform::CreateStatus::kFailed:
      break;
  }
  return false;
}

Predictors BlockSeeds(const BlockHeader& header, Channels channels) {
  Predictors predictors = StereoSeeds(header.argument);
  if (channels == Channels::kMono) predictors.left = MonoSeed(header.argument);
  return predictors;
}

// Reads the payload into the frame arena and hands it to a writer, with the place its samples
// take at the end of the sound file. What the movie holds of the payload is what is decoded, so
// the size check judges that, as BlockFits does.
void QueueSoundBlock(MovieState& state, const BlockHeader& header, Channels channels) {
  std::uint8_t* const room = ArenaRoom(state, header.size);
  if (room == nullptr) {
    DropPayload(state, header.size);  // undone with the failure event anyway
    return;
  }
  const std::size_t held = platform::Read(state.movie_file, {room, header.size});
  if (held < header.size) state.cut_short = true;
  const std::uint64_t samples = SampleBytes(held, channels);
  if (!WavHasRoomFor(state.wav_end, samples)) {
    Say(state, kWavError);
    return;
  }
  ++state.sound_block_counter;
  if (samples == 0) return;
  auto ticket = std::make_unique<OutputTicket>();
  ticket->kind = channels == Channels::kMono ? TicketKind::kMonoSound : TicketKind::kStereoSound;
  ticket->bytes = room;
  ticket->size = held;
  ticket->sound = &state.sound_file.file;
  ticket->offset = state.wav_end;
  ticket->predictors = BlockSeeds(header, channels);
  ticket->before = state.block_start;
  state.wav_end += samples;
  QueueTicket(state, std::move(ticket));
}

// Decodes piece by piece; the predictors carry across pieces of one payload, never across
// blocks. A block that would take the file past the sizes its header can state is not appended
// at all. After a failed append the rest of the payload is still read, so the next header is
// found where it is, but nothing more is written for this block.
void AppendSoundBlock(MovieState& state, const BlockHeader& header, Channels channels) {
  if (!BlockFits(state, header, channels)) {
    DropPayload(state, header.size);
    Say(state, kWavError);
    return;
  }
  Predictors predictors = BlockSeeds(header, channels);
  bool appended = true;
  // Should the movie grow while it is read, the guard holds all the same: no piece goes past it.
  std::uint64_t file_size = platform::Size(state.sound_file.file);
  for (std::uint32_t remaining = header.size; remaining > 0;) {
    const std::span<const std::uint8_t> piece = NextPayloadPiece(state, remaining);
    const std::size_t decoded = channels == Channels::kMono
                                    ? DecodeMonoPiece(piece, predictors.left, state.wav_bytes)
                                    : DecodeStereoPiece(piece, predictors, state.wav_bytes);
    appended = appended && WavHasRoomFor(file_size, decoded) &&
               platform::TryWrite(state.sound_file.file, state.wav_bytes.first(decoded));
    file_size += decoded;
  }
  if (appended) {
    ++state.sound_block_counter;
  } else {
    ReportWavFailure(state);
  }
}

// A sound block goes to the writers when they run and it fits the frame arena. A larger one is
// appended here once every ticket before it is written, the file's position first set to the end
// the tickets left.
void DecodeSoundBlock(MovieState& state, const BlockHeader& header, Channels channels) {
  if (!EnsureSoundFile(state)) {
    DropPayload(state, header.size);
    return;
  }
  if (state.writers == nullptr) {
    AppendSoundBlock(state, header, channels);
    return;
  }
  if (header.size <= kLargestQueuedPayload) {
    QueueSoundBlock(state, header, channels);
    return;
  }
  if (!Settle(state)) {
    DropPayload(state, header.size);  // undone with the failure event anyway
    return;
  }
  platform::Seek(state.sound_file.file, state.wav_end);
  AppendSoundBlock(state, header, channels);
  state.wav_end = platform::Position(state.sound_file.file);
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

void DecodeMonoBlock(MovieState& state, const BlockHeader& header) {
  DecodeSoundBlock(state, header, Channels::kMono);
}

void DecodeStereoBlock(MovieState& state, const BlockHeader& header) {
  DecodeSoundBlock(state, header, Channels::kStereo);
}

bool OpenSoundFile(MovieState& state) {
  const std::string name = SoundFileName(MovieBaseName(state));
  // An output that would be the movie itself counts as not creatable.
  if (!CreateSoundFile(state, name)) return false;
  platform::Write(state.sound_file.file, WavHeaderTemplate());
  state.wav_end = kWavHeaderBytes;  // the file was new or emptied
  return true;
}

void FinishSoundFile(MovieState& state) {
  const bool patched = PatchSizes(state.sound_file.file);
  const bool closed = platform::TryClose(state.sound_file.file);
  if (!patched || !closed) Say(state, kWavError);
}

}  // namespace morlap
