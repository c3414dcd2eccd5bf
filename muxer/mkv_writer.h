// The Matroska file of one movie, written front to back in one pass:
//   EBML header
//   Segment (size filled in at the end)
//     SeekHead   where Info, Tracks and Cues stand (the Cues position filled in at the end)
//     Info       timestamp scale 1 ms, Duration (filled in at the end), the writing application
//     Tracks     1: V_MJPEG video, 2: A_PCM/INT/LIT 16-bit stereo at 22050 Hz (each if present)
//     Cluster... each a Timestamp and SimpleBlocks (track, timestamp relative to the cluster,
//                every block a key frame); its size filled in when it closes
//     Cues       a point per cluster that holds a block of the cue track (the video, else the
//                audio): its first such block; at most kMostCuePoints
// Payloads go to the file after their block's header through the writer's buffer, in pieces
// (muxer/mux_movie.h), so memory stays the same for any movie: only the cue points are held, and
// they are thinned to every other one whenever the list is full.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "muxer/ebml.h"
#include "platform/file.h"
#include "platform/write_behind.h"

namespace morlap_mkv {

constexpr std::uint64_t kVideoTrack = 1;
constexpr std::uint64_t kAudioTrack = 2;
constexpr std::size_t kMostCuePoints = 1024;
// A cluster is closed at a video frame once it spans a second or holds this much.
constexpr std::uint64_t kClusterSpanMs = 1000;
constexpr std::uint64_t kClusterBytes = std::uint64_t{4} << 20;
// A block's timestamp is a signed 16-bit offset from its cluster's.
constexpr std::uint64_t kLargestRelativeMs = 32767;

struct TrackSetup {
  bool video = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool audio = false;
  std::string_view writing_app;  // "morlap-mkv 1.0.0"
};

struct CuePoint {
  std::uint64_t time_ms = 0;
  std::uint64_t track = 0;
  std::uint64_t cluster = 0;  // from the start of the segment's data
};

// Elements, payloads and decoded samples are gathered into writes of this size: a write per
// block costs more than the bytes it writes.
constexpr std::size_t kWriteBufferBytes = std::size_t{1} << 20;

// A size field written over once its cluster closes, while a write is in flight: it waits for
// that write to land. Only the cluster open when a buffer was handed over can have its start
// before the buffer being filled, so one such field at most waits per write.
struct DeferredField {
  bool waiting = false;
  std::uint64_t offset = 0;
  std::array<std::uint8_t, kFixedSizeBytes> bytes{};
};

// Two buffers: one filled while the other is written behind (platform/write_behind.h), where the
// host can; where it cannot, every full buffer is written at once.
struct MkvWriter {
  MkvWriter(platform::File& out, bool write_behind);
  platform::File& file;
  std::uint64_t position = 0;  // where the next byte goes, once what is pending is written
  std::unique_ptr<std::uint8_t[]> pending_bytes;  // kWriteBufferBytes, being filled
  std::unique_ptr<std::uint8_t[]> behind_bytes;   // kWriteBufferBytes, in flight or free
  std::size_t pending = 0;
  DeferredField deferred;
  // Fields filled in at the end.
  std::uint64_t segment_size_at = 0;
  std::uint64_t segment_data = 0;
  std::uint64_t duration_at = 0;
  std::uint64_t cues_seek_at = 0;  // the Seek entry of the Cues
  std::uint64_t cues_seek_bytes = 0;
  std::uint64_t cues_position_at = 0;
  std::uint64_t cue_track = 0;
  // The open cluster.
  bool cluster_open = false;
  std::uint64_t cluster_at = 0;
  std::uint64_t cluster_size_at = 0;
  std::uint64_t cluster_ms = 0;
  std::uint64_t cluster_first_ms = 0;
  std::uint64_t cluster_bytes = 0;
  bool cluster_cued = false;  // a cue points at this cluster
  // Cue points: one per `cue_stride` clusters that the cue track opens.
  std::vector<CuePoint> cues;
  std::uint64_t cue_stride = 1;
  std::uint64_t cue_candidates = 0;
  // Last, so that it goes first: a write in flight lands before the buffers are freed.
  platform::WriteBehind behind;
};

// Writes the EBML header, the segment's start, the seek head, the info and the tracks. A failed
// write throws platform::IoFailure.
void StartFile(MkvWriter& writer, const TrackSetup& setup);

// Writes a SimpleBlock's header for a payload of `payload_bytes` that follows at once
// (WritePayload): opens a cluster where needed. `floor_ms` is the lowest timestamp any later
// block can have, which a new cluster takes as its own when the block lies close enough above it.
void BeginBlock(MkvWriter& writer, std::uint64_t track, std::uint64_t time_ms,
                std::uint64_t floor_ms, std::uint64_t payload_bytes);
void WritePayload(MkvWriter& writer, std::span<const std::uint8_t> bytes);
// The room for the next `bytes` of a payload in the writer's buffer (at most kWriteBufferBytes),
// for a payload made in place, such as decoded samples; CommitPayload then takes them as written.
std::span<std::uint8_t> PayloadRoom(MkvWriter& writer, std::size_t bytes);
void CommitPayload(MkvWriter& writer, std::size_t bytes);
// The rest of the writer's buffer, never empty (a full buffer has been written): for a payload
// read straight into it, piece by piece, which CommitPayload then takes as written. What lies
// past the committed bytes is overwritten by what comes next.
std::span<std::uint8_t> RestOfBuffer(MkvWriter& writer);

// Closes the last cluster, writes the cues and fills in the sizes, the Cues position and the
// duration.
void FinishFile(MkvWriter& writer, std::uint64_t duration_ms);

// The bytes of the EBML header element, for the tests as well.
Bytes EbmlHeader();

}  // namespace morlap_mkv
