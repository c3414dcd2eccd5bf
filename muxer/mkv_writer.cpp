// Matroska's elements in the order a player reads them, and the fields filled in at the end.
#include "muxer/mkv_writer.h"

#include <algorithm>

#include "platform/failure.h"

namespace morlap_mkv {
namespace {

constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSeekHead = 0x114D9B74;
constexpr std::uint32_t kSeek = 0x4DBB;
constexpr std::uint32_t kSeekId = 0x53AB;
constexpr std::uint32_t kSeekPosition = 0x53AC;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTimestampScale = 0x2AD7B1;
constexpr std::uint32_t kDuration = 0x4489;
constexpr std::uint32_t kMuxingApp = 0x4D80;
constexpr std::uint32_t kWritingApp = 0x5741;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kTrackNumber = 0xD7;
constexpr std::uint32_t kTrackUid = 0x73C5;
constexpr std::uint32_t kTrackType = 0x83;
constexpr std::uint32_t kFlagLacing = 0x9C;
constexpr std::uint32_t kLanguage = 0x22B59C;
constexpr std::uint32_t kCodecId = 0x86;
constexpr std::uint32_t kVideo = 0xE0;
constexpr std::uint32_t kPixelWidth = 0xB0;
constexpr std::uint32_t kPixelHeight = 0xBA;
constexpr std::uint32_t kAudio = 0xE1;
constexpr std::uint32_t kSamplingFrequency = 0xB5;
constexpr std::uint32_t kChannels = 0x9F;
constexpr std::uint32_t kBitDepth = 0x6264;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kTimestamp = 0xE7;
constexpr std::uint32_t kSimpleBlock = 0xA3;
constexpr std::uint32_t kCues = 0x1C53BB6B;
constexpr std::uint32_t kCuePoint = 0xBB;
constexpr std::uint32_t kCueTime = 0xB3;
constexpr std::uint32_t kCueTrackPositions = 0xB7;
constexpr std::uint32_t kCueTrack = 0xF7;
constexpr std::uint32_t kCueClusterPosition = 0xF1;
constexpr std::uint32_t kVoid = 0xEC;
constexpr std::uint64_t kMillisecond = 1000000;  // nanoseconds per timestamp unit
constexpr std::uint8_t kKeyFrame = 0x80;

void WriteField(MkvWriter& writer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!platform::TryWriteAt(writer.file, offset, bytes)) {
    throw platform::IoFailure("write", writer.file.path, "a positioned write failed");
  }
}

// The write in flight lands, then the fields that waited for it.
void Settle(MkvWriter& writer) {
  platform::WaitBehind(writer.behind);
  if (writer.deferred.waiting) {
    writer.deferred.waiting = false;
    WriteField(writer, writer.deferred.offset, writer.deferred.bytes);
  }
}

// The pending buffer is handed over to be written, once the one before has landed, and the
// other buffer is filled next.
void Flush(MkvWriter& writer) {
  if (writer.pending == 0) return;
  const std::uint64_t at = writer.position - writer.pending;
  Settle(writer);
  platform::WriteBehindAt(writer.behind, at, {writer.pending_bytes.get(), writer.pending});
  std::swap(writer.pending_bytes, writer.behind_bytes);
  writer.pending = 0;
}

// The buffer is filled to the brim before it is written, so that every write but the last is
// of the buffer's size.
void Put(MkvWriter& writer, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), kWriteBufferBytes - writer.pending);
    std::copy_n(bytes.begin(), taken, writer.pending_bytes.get() + writer.pending);
    writer.pending += taken;
    writer.position += taken;  // what is pending stays the last bytes before `position`
    bytes = bytes.subspan(taken);
    if (writer.pending == kWriteBufferBytes) Flush(writer);
  }
}

// A field still pending is changed where it waits; one already written is written over once no
// write is in flight: over the bytes of the write in flight, only after it; elsewhere a write
// beside it would wait for the file's lock that the write holds. A size field waits for the next
// Flush or Settle; anything else (and a second size field) makes the write land first.
void PutAt(MkvWriter& writer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  const std::uint64_t written = writer.position - writer.pending;
  if (offset < written && offset + bytes.size() > written) Flush(writer);
  if (offset >= writer.position - writer.pending) {
    const auto at = static_cast<std::size_t>(offset - (writer.position - writer.pending));
    std::copy(bytes.begin(), bytes.end(), writer.pending_bytes.get() + at);
    return;
  }
  if (writer.behind.in_flight) {
    if (bytes.size() == kFixedSizeBytes && !writer.deferred.waiting) {
      writer.deferred.waiting = true;
      writer.deferred.offset = offset;
      std::copy(bytes.begin(), bytes.end(), writer.deferred.bytes.begin());
      return;
    }
    Settle(writer);
  }
  WriteField(writer, offset, bytes);
}

Bytes SeekEntry(std::uint32_t id, std::uint64_t position) {
  Bytes id_bytes;
  AppendId(id_bytes, id);
  Bytes body;
  AppendBinary(body, kSeekId, id_bytes);
  AppendFixedUnsigned(body, kSeekPosition, position, 8);
  Bytes entry;
  AppendMaster(entry, kSeek, body);
  return entry;
}

Bytes InfoElement(const TrackSetup& setup, std::size_t& duration_offset) {
  Bytes body;
  AppendUnsigned(body, kTimestampScale, kMillisecond);
  duration_offset = body.size() + 3;  // past the Duration's ID (2 bytes) and size (1)
  AppendFloat(body, kDuration, 0.0);
  AppendString(body, kMuxingApp, setup.writing_app);
  AppendString(body, kWritingApp, setup.writing_app);
  Bytes info;
  AppendMaster(info, kInfo, body);
  duration_offset += info.size() - body.size();
  return info;
}

Bytes TrackEntry(std::uint64_t number, std::uint64_t type, std::string_view codec,
                 std::uint32_t settings_id, const Bytes& settings) {
  Bytes body;
  AppendUnsigned(body, kTrackNumber, number);
  AppendUnsigned(body, kTrackUid, number);
  AppendUnsigned(body, kTrackType, type);
  AppendUnsigned(body, kFlagLacing, 0);
  AppendString(body, kLanguage, "und");
  AppendString(body, kCodecId, codec);
  AppendMaster(body, settings_id, settings);
  Bytes entry;
  AppendMaster(entry, kTrackEntry, body);
  return entry;
}

Bytes TracksElement(const TrackSetup& setup) {
  Bytes body;
  if (setup.video) {
    Bytes video;
    AppendUnsigned(video, kPixelWidth, setup.width);
    AppendUnsigned(video, kPixelHeight, setup.height);
    const Bytes entry = TrackEntry(kVideoTrack, 1, "V_MJPEG", kVideo, video);
    body.insert(body.end(), entry.begin(), entry.end());
  }
  if (setup.audio) {
    Bytes audio;
    AppendFloat(audio, kSamplingFrequency, 22050.0);
    AppendUnsigned(audio, kChannels, 2);
    AppendUnsigned(audio, kBitDepth, 16);
    const Bytes entry = TrackEntry(kAudioTrack, 2, "A_PCM/INT/LIT", kAudio, audio);
    body.insert(body.end(), entry.begin(), entry.end());
  }
  Bytes tracks;
  AppendMaster(tracks, kTracks, body);
  return tracks;
}

void CloseCluster(MkvWriter& writer) {
  if (!writer.cluster_open) return;
  const std::uint64_t data = writer.cluster_size_at + kFixedSizeBytes;
  PutAt(writer, writer.cluster_size_at, FixedSize(writer.position - data));
  writer.cluster_open = false;
}

// Keeps every other point once the list is full, and from then on takes every other cluster
// fewer, so that the points stay spread over the whole movie.
void AddCue(MkvWriter& writer, std::uint64_t time_ms) {
  if (writer.cue_candidates++ % writer.cue_stride != 0) return;
  if (writer.cues.size() == kMostCuePoints) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < writer.cues.size(); i += 2) writer.cues[kept++] = writer.cues[i];
    writer.cues.resize(kept);
    writer.cue_stride *= 2;
    if ((writer.cue_candidates - 1) % writer.cue_stride != 0) return;
  }
  writer.cues.push_back({time_ms, writer.cue_track, writer.cluster_at - writer.segment_data});
}

void OpenCluster(MkvWriter& writer, std::uint64_t time_ms, std::uint64_t floor_ms) {
  CloseCluster(writer);
  const std::uint64_t floor = std::min(floor_ms, time_ms);
  writer.cluster_ms = time_ms - floor <= kClusterSpanMs ? floor : time_ms;
  writer.cluster_first_ms = time_ms;
  writer.cluster_at = writer.position;
  writer.cluster_open = true;
  writer.cluster_bytes = 0;
  writer.cluster_cued = false;
  Bytes head;
  AppendId(head, kCluster);
  writer.cluster_size_at = writer.position + head.size();
  const std::array<std::uint8_t, kFixedSizeBytes> size = FixedSize(0);
  head.insert(head.end(), size.begin(), size.end());
  AppendUnsigned(head, kTimestamp, writer.cluster_ms);
  Put(writer, head);
}

bool NeedsCluster(const MkvWriter& writer, std::uint64_t track, std::uint64_t time_ms) {
  if (!writer.cluster_open || time_ms < writer.cluster_ms ||
      time_ms - writer.cluster_ms > kLargestRelativeMs) {
    return true;
  }
  return track == writer.cue_track && (time_ms - writer.cluster_first_ms >= kClusterSpanMs ||
                                       writer.cluster_bytes >= kClusterBytes);
}

Bytes CuesElement(const std::vector<CuePoint>& cues) {
  Bytes body;
  for (const CuePoint& cue : cues) {
    Bytes positions;
    AppendUnsigned(positions, kCueTrack, cue.track);
    AppendUnsigned(positions, kCueClusterPosition, cue.cluster);
    Bytes point;
    AppendUnsigned(point, kCueTime, cue.time_ms);
    AppendMaster(point, kCueTrackPositions, positions);
    AppendMaster(body, kCuePoint, point);
  }
  Bytes element;
  AppendMaster(element, kCues, body);
  return element;
}

// A Void element of exactly `bytes` bytes (at least 2), in the place of the Cues' Seek entry of a
// file without cues.
Bytes VoidOf(std::uint64_t bytes) {
  Bytes element;
  AppendId(element, kVoid);
  AppendSize(element, bytes - 2);
  element.resize(static_cast<std::size_t>(bytes), 0);
  return element;
}

}  // namespace

MkvWriter::MkvWriter(platform::File& out, bool write_behind)
    : file(out),
      pending_bytes(std::make_unique_for_overwrite<std::uint8_t[]>(kWriteBufferBytes)),
      behind_bytes(std::make_unique_for_overwrite<std::uint8_t[]>(kWriteBufferBytes)),
      behind(out, write_behind) {}

Bytes EbmlHeader() {
  Bytes body;
  AppendUnsigned(body, 0x4286, 1);  // EBMLVersion
  AppendUnsigned(body, 0x42F7, 1);  // EBMLReadVersion
  AppendUnsigned(body, 0x42F2, 4);  // EBMLMaxIDLength
  AppendUnsigned(body, 0x42F3, 8);  // EBMLMaxSizeLength
  AppendString(body, 0x4282, "matroska");
  AppendUnsigned(body, 0x4287, 4);  // DocTypeVersion
  AppendUnsigned(body, 0x4285, 2);  // DocTypeReadVersion: SimpleBlock
  Bytes header;
  AppendMaster(header, kEbml, body);
  return header;
}

void StartFile(MkvWriter& writer, const TrackSetup& setup) {
  writer.cue_track = setup.video ? kVideoTrack : kAudioTrack;
  Put(writer, EbmlHeader());
  Bytes segment;
  AppendId(segment, kSegment);
  writer.segment_size_at = writer.position + segment.size();
  const std::array<std::uint8_t, kFixedSizeBytes> unknown = FixedSize(0);
  segment.insert(segment.end(), unknown.begin(), unknown.end());
  Put(writer, segment);
  writer.segment_data = writer.position;

  // The seek head's size does not depend on the positions, which are 8 bytes each.
  std::size_t duration_offset = 0;
  const Bytes info = InfoElement(setup, duration_offset);
  const Bytes tracks = TracksElement(setup);
  const Bytes cues_entry = SeekEntry(kCues, 0);
  Bytes sized;
  AppendMaster(sized, kSeekHead, Bytes(SeekEntry(kInfo, 0).size() * 3, 0));
  const std::uint64_t seek_head_bytes = sized.size();
  Bytes seeks = SeekEntry(kInfo, seek_head_bytes);
  const Bytes tracks_entry = SeekEntry(kTracks, seek_head_bytes + info.size());
  seeks.insert(seeks.end(), tracks_entry.begin(), tracks_entry.end());
  const std::uint64_t cues_entry_offset = seeks.size();
  seeks.insert(seeks.end(), cues_entry.begin(), cues_entry.end());
  Bytes seek_head;
  AppendMaster(seek_head, kSeekHead, seeks);
  const std::uint64_t body_at = seek_head.size() - seeks.size();
  writer.cues_seek_at = writer.position + body_at + cues_entry_offset;
  writer.cues_seek_bytes = cues_entry.size();
  writer.cues_position_at = writer.cues_seek_at + cues_entry.size() - 8;
  Put(writer, seek_head);
  writer.duration_at = writer.position + duration_offset;
  Put(writer, info);
  Put(writer, tracks);
}

void BeginBlock(MkvWriter& writer, std::uint64_t track, std::uint64_t time_ms,
                std::uint64_t floor_ms, std::uint64_t payload_bytes) {
  if (NeedsCluster(writer, track, time_ms)) OpenCluster(writer, time_ms, floor_ms);
  // The first block of the cue track in each cluster is where a player may start.
  if (track == writer.cue_track && !writer.cluster_cued) {
    writer.cluster_cued = true;
    AddCue(writer, time_ms);
  }
  const auto relative = static_cast<std::uint16_t>(time_ms - writer.cluster_ms);
  Bytes head;
  AppendId(head, kSimpleBlock);
  AppendSize(head, payload_bytes + 4);
  head.push_back(static_cast<std::uint8_t>(0x80 | track));  // the track number, 1 byte long
  head.push_back(static_cast<std::uint8_t>(relative >> 8));
  head.push_back(static_cast<std::uint8_t>(relative & 0xFF));
  head.push_back(kKeyFrame);
  Put(writer, head);
  writer.cluster_bytes += head.size() + payload_bytes;
}

void WritePayload(MkvWriter& writer, std::span<const std::uint8_t> bytes) { Put(writer, bytes); }

std::span<std::uint8_t> PayloadRoom(MkvWriter& writer, std::size_t bytes) {
  bytes = std::min(bytes, kWriteBufferBytes);
  if (writer.pending + bytes > kWriteBufferBytes) Flush(writer);
  return {writer.pending_bytes.get() + writer.pending, bytes};
}

std::span<std::uint8_t> RestOfBuffer(MkvWriter& writer) {
  return {writer.pending_bytes.get() + writer.pending, kWriteBufferBytes - writer.pending};
}

void CommitPayload(MkvWriter& writer, std::size_t bytes) {
  writer.pending += bytes;
  writer.position += bytes;
  if (writer.pending == kWriteBufferBytes) Flush(writer);
}

void FinishFile(MkvWriter& writer, std::uint64_t duration_ms) {
  CloseCluster(writer);
  // The fields at the front are written over once nothing is in flight.
  Settle(writer);
  if (writer.cues.empty()) {
    PutAt(writer, writer.cues_seek_at, VoidOf(writer.cues_seek_bytes));
  } else {
    const std::uint64_t cues_at = writer.position - writer.segment_data;
    Put(writer, CuesElement(writer.cues));
    PutAt(writer, writer.cues_position_at, FixedUnsigned(cues_at, 8));
  }
  PutAt(writer, writer.duration_at, FloatBytes(static_cast<double>(duration_ms)));
  PutAt(writer, writer.segment_size_at, FixedSize(writer.position - writer.segment_data));
  Flush(writer);
  Settle(writer);
}

}  // namespace morlap_mkv
