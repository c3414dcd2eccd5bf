// Movies for the muxer's tests and the reader of the Matroska files it writes.
#include "tests/muxer/mkv_fixture.h"

#include <bit>
#include <cstring>
#include <optional>

namespace mkv_test {
namespace {

// Low byte first, as the movie's block headers are built here; the Matroska side below reads its
// numbers high byte first.
void U16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

struct Reader {
  std::string_view bytes;
  std::size_t at = 0;

  // Reads an EBML variable-length number: the zero bits before the first set bit of the first byte
  // tell how many bytes follow it. IDs keep that marker bit, sizes drop it: 0x40 0x7F has one
  // leading zero, so length 2, mask 0x3F and value 127. On failure `at` stays where it was.
  std::optional<std::uint64_t> Vint(bool keep_marker) {
    if (at >= bytes.size()) return std::nullopt;
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const int length = std::countl_zero(first) + 1;
    // A first byte of 0 gives length 9 and is refused here.
    if (length > 8 || at + static_cast<std::size_t>(length) > bytes.size()) return std::nullopt;
    std::uint64_t value = keep_marker ? first : first & (0xFFu >> length);
    for (std::size_t i = 1; i < static_cast<std::size_t>(length); ++i) {
      value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    at += static_cast<std::size_t>(length);
    return value;
  }
};

// Big-endian; an empty body gives 0.
std::uint64_t Unsigned(std::string_view body) {
  std::uint64_t value = 0;
  for (const char c : body) value = value << 8 | static_cast<std::uint8_t>(c);
  return value;
}

double Float(std::string_view body) {
  // Only 8-byte floats are read; another size gives -1, which no real duration equals.
  if (body.size() != 8) return -1;
  return std::bit_cast<double>(Unsigned(body));
}

struct Element {
  std::uint32_t id = 0;
  // Counted from the start of the parent's body. For the segment's children this is the base that
  // cue and seek positions use too, so they compare directly.
  std::size_t at = 0;  // of the ID
  // A view into the bytes given to ReadMkv, so elements must not outlive them; MkvFile gets
  // copies.
  std::string_view body;
};

// The elements of `bytes`, one after the other; false when one runs past the end.
bool Children(std::string_view bytes, std::vector<Element>& out, std::string& error) {
  Reader reader{bytes};
  while (reader.at < bytes.size()) {
    const std::size_t at = reader.at;
    const std::optional<std::uint64_t> id = reader.Vint(true);
    const std::optional<std::uint64_t> size = reader.Vint(false);
    // Comparing with what is left, rather than adding `*size` to the offset, keeps a huge size
    // from wrapping around.
    if (!id || !size || *size > bytes.size() - reader.at) {
      error = "an element at " + std::to_string(at) + " runs past its parent";
      return false;
    }
    out.push_back({static_cast<std::uint32_t>(*id), at, bytes.substr(reader.at, *size)});
    reader.at += *size;
  }
  return true;
}

bool ReadCluster(const Element& cluster, MkvFile& file) {
  std::vector<Element> parts;
  if (!Children(cluster.body, parts, file.error)) return false;
  std::uint64_t timestamp = 0;
  for (const Element& part : parts) {
    // Blocks take the timestamp read so far, so it has to come before them in the cluster.
    if (part.id == 0xE7) timestamp = Unsigned(part.body);
    if (part.id != 0xA3) continue;
    Reader reader{part.body};
    const std::optional<std::uint64_t> track = reader.Vint(false);
    // After the track number come two bytes of relative time and one of flags; the payload may be
    // empty.
    if (!track || reader.at + 3 > part.body.size()) return false;
    const auto high = static_cast<std::uint8_t>(part.body[reader.at]);
    const auto low = static_cast<std::uint8_t>(part.body[reader.at + 1]);
    // The relative time is signed: 0xFF 0xFE is -2, so in a cluster at 1000 the block is at 998.
    const auto relative = static_cast<std::int16_t>(high << 8 | low);
    const std::int64_t time = static_cast<std::int64_t>(timestamp) + relative;
    if (time < 0) {
      file.error = "a block before the movie's start";
      return false;
    }
    const bool key = (static_cast<std::uint8_t>(part.body[reader.at + 2]) & 0x80) != 0;
    // The time is in timestamp ticks, which are milliseconds only while the file's scale is
    // 1000000 ns.
    file.blocks.push_back({*track, static_cast<std::uint64_t>(time), key,
                           std::string(part.body.substr(reader.at + 3))});
  }
  return true;
}

void ReadTracks(const Element& tracks, MkvFile& file) {
  std::vector<Element> entries;
  // The results of Children are not checked here or in ReadLevel1: an error stays in `file.error`,
  // which no later success clears, and ReadMkv looks at it last.
  Children(tracks.body, entries, file.error);
  for (const Element& entry : entries) {
    std::vector<Element> fields;
    Children(entry.body, fields, file.error);
    for (const Element& field : fields) {
      if (field.id == 0x86) file.codecs.emplace_back(field.body);
      if (field.id != 0xE0) continue;
      std::vector<Element> video;
      Children(field.body, video, file.error);
      for (const Element& v : video) {
        if (v.id == 0xB0) file.width = Unsigned(v.body);
        if (v.id == 0xBA) file.height = Unsigned(v.body);
      }
    }
  }
}

void ReadLevel1(const Element& element, MkvFile& file) {
  std::vector<Element> fields;
  switch (element.id) {
    case 0x1549A966:  // Info
      Children(element.body, fields, file.error);
      for (const Element& field : fields) {
        if (field.id == 0x2AD7B1) file.timestamp_scale = Unsigned(field.body);
        if (field.id == 0x4489) file.duration = Float(field.body);
      }
      break;
    case 0x114D9B74:  // SeekHead
      Children(element.body, fields, file.error);
      for (const Element& seek : fields) {
        if (seek.id != 0x4DBB) continue;  // a Void in its place
        std::vector<Element> parts;
        Children(seek.body, parts, file.error);
        // The seek entry stores the ID's raw bytes with the marker, the same form as Element::id,
        // so the Cues ID compares as it is.
        if (parts.size() == 2 && Unsigned(parts[0].body) == 0x1C53BB6B) {
          file.cues_seek = Unsigned(parts[1].body);
        }
      }
      break;
    case 0x1654AE6B:
      ReadTracks(element, file);
      break;
    case 0x1C53BB6B:  // Cues
      Children(element.body, fields, file.error);
      for (const Element& point : fields) {
        std::vector<Element> parts;
        Children(point.body, parts, file.error);
        ++file.cue_points;
        for (const Element& part : parts) {
          std::vector<Element> positions;
          // For other parts `positions` stays empty and the loop below does nothing.
          if (part.id == 0xB7) Children(part.body, positions, file.error);
          for (const Element& p : positions) {
            if (p.id == 0xF1) file.cue_clusters.push_back(Unsigned(p.body));
          }
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace

// The stated size is independent of the payload, so a test can claim more bytes than follow. The
// header is 8 bytes: kind, 0x10, the size as two halves, low one first, and the argument.
Bytes BlockWithSize(std::uint8_t kind, std::uint32_t size, std::uint16_t argument,
                    const Bytes& payload) {
  Bytes block{kind, 0x10};
  U16(block, size & 0xFFFF);
  U16(block, size >> 16);
  U16(block, argument);
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

Bytes Block(std::uint8_t kind, std::uint16_t argument, const Bytes& payload) {
  return BlockWithSize(kind, static_cast<std::uint32_t>(payload.size()), argument, payload);
}

std::string Movie(const std::vector<Bytes>& blocks) {
  // A list of characters keeps the zero bytes, where a plain string literal would end at the first
  // one.
  std::string movie = {'\x84', '\x10', 0, 0, 0, 0, 0, 0};
  for (const Bytes& block : blocks) movie.append(block.begin(), block.end());
  return movie;
}

// Enough for a parser to find the frame size, with no scan to decode. SOF0's length of 11 counts
// itself, and height precedes width: 640x480 is stored as 01 E0 02 80. The tag makes otherwise
// equal images differ, so a swapped or lost frame shows.
Bytes Jpeg(std::uint16_t width, std::uint16_t height, std::uint8_t tag) {
  return {0xFF,
          0xD8,
          0xFF,
          0xE0,
          0x00,
          0x04,
          0x4A,
          0x46,  // SOI, an APP0 of 2 bytes
          0xFF,
          0xC0,
          0x00,
          0x0B,
          0x08,  // SOF0, its length, 8 bits
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height & 0xFF),
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(width & 0xFF),
          0x01,
          0x01,
          0x11,
          0x00,
          tag,
          0xFF,
          0xD9};
}

Bytes StereoSound(std::size_t samples, std::uint16_t argument, std::uint8_t step) {
  // One byte per channel and sample: 2205 samples make 4410 bytes.
  return Block(0x21, argument, Bytes(samples * 2, step));
}

MkvFile ReadMkv(std::string_view bytes) {
  MkvFile file;
  std::vector<Element> top;
  if (!Children(bytes, top, file.error)) return file;
  if (top.size() != 2 || top[0].id != 0x1A45DFA3 || top[1].id != 0x18538067) {
    file.error = "not an EBML header and one segment";
    return file;
  }
  std::vector<Element> level1;
  if (!Children(top[1].body, level1, file.error)) return file;
  for (const Element& element : level1) {
    // emplace keeps the first offset of a repeated ID; for clusters the full list is in
    // `clusters`.
    file.level1.emplace(element.id, element.at);
    if (element.id == 0x1F43B675) {
      file.clusters.push_back(element.at);
      if (!ReadCluster(element, file)) return file;
    }
    ReadLevel1(element, file);
  }
  file.parsed = file.error.empty();
  return file;
}

// Times stay in file order, unsorted, so a test can check the order itself.
std::vector<std::uint64_t> TrackTimes(const MkvFile& file, std::uint64_t track) {
  std::vector<std::uint64_t> times;
  for (const MkvBlock& block : file.blocks) {
    if (block.track == track) times.push_back(block.time_ms);
  }
  return times;
}

// Joining the payloads hides where the writer split them, so sound cut into many blocks compares
// with one run of samples.
std::string TrackBytes(const MkvFile& file, std::uint64_t track) {
  std::string bytes;
  for (const MkvBlock& block : file.blocks) {
    if (block.track == track) bytes += block.payload;
  }
  return bytes;
}

}  // namespace mkv_test
