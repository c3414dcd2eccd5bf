// The scan and the writing pass over a movie's blocks.
#include "muxer/mux_movie.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "expander/block_header.h"
#include "expander/sound_decoder.h"
#include "muxer/mkv_writer.h"
#include "muxer/movie_walk.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace morlap_mkv {
namespace {

// Where the SOF header is looked for: the tables before it are a few kilobytes.
constexpr std::size_t kFrameHeaderWindow = std::size_t{64} * 1024;
constexpr std::uint64_t kFirstBlock = morlap::kBlockHeaderBytes;

bool IsFrameHeader(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::uint32_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::size_t ReadSome(platform::File& movie, std::uint64_t at, std::span<std::uint8_t> buffer) {
  return platform::ReadAtOrThrow(movie, at, buffer);
}

[[noreturn]] void MovieChanged(const platform::File& movie) {
  throw platform::IoFailure("read", movie.path, "the movie changed while it was read");
}

// The first frame's size; false when the image is no JPEG image with a frame header.
bool FirstFrameSize(platform::File& movie, const MovieBlock& block, MovieScan& scan) {
  std::vector<std::uint8_t> window(
      static_cast<std::size_t>(std::min<std::uint64_t>(block.held, kFrameHeaderWindow)));
  const std::size_t got = ReadSome(movie, block.payload_at, window);
  const std::optional<FrameSize> size = JpegFrameSize(std::span(window).first(got));
  if (!size) return false;
  scan.width = size->width;
  scan.height = size->height;
  return true;
}

bool StartsAsJpeg(MovieReader& reader, const MovieBlock& block) {
  if (block.held < 3) return false;
  const std::span<const std::uint8_t> start = ReadRange(reader, block.payload_at, 3);
  return start.size() == 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

// Frames up to the next sound, and that sound's samples up to the frame after it, from the
// frame whose header stands at `at`.
FrameRun LookAhead(MovieReader& reader, std::uint64_t at, std::uint64_t samples_before) {
  FrameRun run;
  std::uint64_t samples = samples_before;
  for (MovieBlock block = ReadBlock(reader, at); block.end == MovieBlock::End::kNone;
       block = ReadBlock(reader, block.next)) {
    if (IsImage(block)) {
      if (run.samples_after > 0) break;
      ++run.frames;
    }
    const std::uint64_t added = SoundSamples(block, samples);
    run.samples_after += added;
    samples += added;
  }
  return run;
}

// The payload read straight into the writer's buffer, piece by piece up to its brim, and with
// the last piece the movie's bytes after the payload, up to a header window, where the buffer has
// room for them: the reader takes those as its window, so that the headers after a frame cost no
// read of their own. A frame goes through user memory once: a copy through the reader's window
// as well cost more than the read per frame it saves. What the window holds of the payload
// already is copied from it.
void CopyFrame(MovieReader& reader, const MovieBlock& block, MkvWriter& writer) {
  std::uint64_t at = block.payload_at;
  const std::uint64_t end = block.payload_at + block.held;
  const std::span<const std::uint8_t> held = WindowPart(
      reader, at, static_cast<std::size_t>(std::min<std::uint64_t>(block.held, reader.window)));
  WritePayload(writer, held);
  at += held.size();
  const std::uint64_t after =
      reader.size > end ? std::min<std::uint64_t>(reader.size - end, kHeaderWindowBytes) : 0;
  while (at < end) {
    const std::uint64_t rest = end - at;
    const std::span<std::uint8_t> room = RestOfBuffer(writer);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(rest + after, room.size()));
    const std::size_t got = platform::ReadAtOrThrow(reader.movie, at, room.first(want));
    const auto payload = static_cast<std::size_t>(std::min<std::uint64_t>(got, rest));
    if (payload < std::min<std::uint64_t>(rest, want)) MovieChanged(reader.movie);
    if (got > payload) TakeWindow(reader, end, room.subspan(payload, got - payload));
    CommitPayload(writer, payload);
    at += payload;
  }
}

// The samples decoded straight into the writer's buffer, as audio blocks; `samples` counts on.
// A piece's output is known before it is decoded: 4 bytes a mono byte and a stereo pair.
void WriteSound(MovieReader& reader, const MovieBlock& block, MkvWriter& writer,
                std::uint64_t& samples) {
  const bool mono = block.header.kind == morlap::kMonoSoundBlock;
  morlap::Predictors predictors = morlap::StereoSeeds(block.header.argument);
  if (mono) predictors.left = morlap::MonoSeed(block.header.argument);
  // Whole stereo pairs in every piece but the last.
  const std::size_t piece = mono ? kSamplesPerAudioBlock : kSamplesPerAudioBlock * 2;
  // The window reads the whole payload where it can, and the headers after it.
  reader.refill = static_cast<std::size_t>(
      std::min<std::uint64_t>(block.held + kHeaderWindowBytes, reader.window));
  for (std::uint64_t done = 0; done < block.held;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.held - done, piece));
    const std::span<const std::uint8_t> bytes = ReadRange(reader, block.payload_at + done, want);
    if (bytes.size() != want) MovieChanged(reader.movie);
    done += want;
    const std::size_t output =
        mono ? want * morlap::kMonoOutputPerByte : want / 2 * 2 * morlap::kStereoOutputPerByte;
    if (output == 0) continue;
    const std::uint64_t time = ToMilliseconds(SampleTime(samples));
    BeginBlock(writer, kAudioTrack, time, time, output);
    // The decoder asks for room for every byte of the piece, an odd last one too.
    const std::span<std::uint8_t> room = PayloadRoom(
        writer, want * (mono ? morlap::kMonoOutputPerByte : morlap::kStereoOutputPerByte));
    if (mono) {
      morlap::DecodeMonoPiece(bytes, predictors.left, room);
    } else {
      morlap::DecodeStereoPiece(bytes, predictors, room);
    }
    CommitPayload(writer, output);
    samples += output / morlap::kMonoOutputPerByte;
  }
  reader.refill = kHeaderWindowBytes;
}

void Warn(const MuxSettings& settings, const std::optional<std::string>& text) {
  if (text && settings.progress != nullptr) Report(*settings.progress, *text);
}

}  // namespace

std::optional<FrameSize> JpegFrameSize(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA || at + 2 > bytes.size()) return std::nullopt;
    const std::uint32_t length = BigEndian16(bytes, at);
    if (IsFrameHeader(marker)) {
      // length(2) precision(1) height(2) width(2)
      if (length < 7 || at + 7 > bytes.size()) return std::nullopt;
      const FrameSize size{BigEndian16(bytes, at + 5), BigEndian16(bytes, at + 3)};
      if (size.width == 0 || size.height == 0) return std::nullopt;
      return size;
    }
    if (length < 2) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

MovieScan ScanMovie(platform::File& movie) {
  MovieScan scan;
  MovieReader reader(movie, kHeaderWalkBytes);
  bool sound_since_frame = false;
  for (MovieBlock block = ReadBlock(reader, kFirstBlock); block.end == MovieBlock::End::kNone;
       block = ReadBlock(reader, block.next)) {
    if (IsImage(block)) {
      const std::string number = std::to_string(scan.shape.frames);
      if (scan.shape.frames == 0 ? !FirstFrameSize(movie, block, scan)
                                 : !StartsAsJpeg(reader, block)) {
        scan.refusal = "image block " + number + " is not a JPEG image";
        return scan;
      }
      if (sound_since_frame && scan.shape.frames > 0) scan.shape.interleaved = true;
      sound_since_frame = false;
      ++scan.shape.frames;
      scan.frame_bytes += block.held;
    }
    if (IsSound(block)) ++scan.sound_blocks;
    const std::uint64_t added = SoundSamples(block, scan.shape.samples);
    scan.shape.samples += added;
    sound_since_frame = sound_since_frame || added > 0;
  }
  if (scan.shape.frames == 0 && scan.shape.samples == 0) {
    scan.refusal = std::string("no image or sound in the movie");
  }
  return scan;
}

std::uint64_t PayloadBytes(const MovieScan& scan) {
  return scan.frame_bytes + scan.shape.samples * morlap::kMonoOutputPerByte;
}

MuxResult MuxMovie(platform::File& movie, const MovieScan& scan, platform::File& out,
                   const MuxSettings& settings) {
  // The pass reads headers and sound through its window, which reads no further ahead than a
  // header window or the sound block at hand, and frames past it (CopyFrame); the look-ahead of
  // the frame timing reads headers only, through a small one of its own.
  MovieReader reader(movie, kPassWindowBytes);
  reader.refill = kHeaderWindowBytes;
  MovieReader ahead(movie, kHeaderWalkBytes);
  MkvWriter writer(out, settings.write_behind);
  // The payloads alone, so that no room is left set aside past the file's end.
  platform::Reserve(out, PayloadBytes(scan));
  StartFile(writer, {scan.shape.frames > 0, scan.width, scan.height, scan.shape.samples > 0,
                     settings.writing_app});
  FrameClock clock = StartClock(scan.shape, settings.fps);
  MuxResult result;
  MovieBlock block = ReadBlock(reader, kFirstBlock);
  for (; block.end == MovieBlock::End::kNone; block = ReadBlock(reader, block.next)) {
    if (platform::StopRequested()) {
      result.stopped = true;
      return result;
    }
    Warn(settings, IdWarning(block));
    Warn(settings, KindWarning(block));
    if (IsImage(block)) {
      if (NeedsRun(clock)) {
        OpenRun(clock, result.samples, LookAhead(ahead, block.at, result.samples));
      }
      const std::uint64_t time = ToMilliseconds(NextFrameTime(clock));
      BeginBlock(writer, kVideoTrack, time, ToMilliseconds(SampleTime(result.samples)), block.held);
      CopyFrame(reader, block, writer);
      ++result.frames;
    } else if (SoundSamples(block, result.samples) > 0) {
      WriteSound(reader, block, writer, result.samples);
      SoundPassed(clock);
    }
    Warn(settings, EndWarning(block));
    if (settings.progress != nullptr) {
      ShowProgress(*settings.progress, std::min(block.next, reader.size), reader.size);
    }
  }
  Warn(settings, EndWarning(block));
  // In whole milliseconds the file must still end after its last frame starts, and a file of a
  // few samples must not last 0.
  result.duration_ms = std::max<std::uint64_t>(ToMilliseconds(MovieDuration(clock)), 1);
  if (result.frames > 0) {
    result.duration_ms = std::max(result.duration_ms, ToMilliseconds(clock.last) + 1);
  }
  FinishFile(writer, result.duration_ms);
  return result;
}

}  // namespace morlap_mkv
