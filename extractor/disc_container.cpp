// Reading the containers of disc images: where their data tracks lie, or what they are when they
// are not read here.
#include "extractor/disc_container.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "extractor/cue_sheet.h"
#include "extractor/sector_layout.h"
#include "platform/ascii.h"
#include "platform/path.h"

namespace korvane {
namespace {

// Bounds how many chunk headers NeroTracks reads, since a chain of tiny chunks could otherwise run
// on for the length of the image.
constexpr std::size_t kMostChunks = 64;
// The length of a Nero track table comes from the file, so this limits what is allocated for it. A
// larger table is stepped over like a chunk of another name.
constexpr std::size_t kLargestTrackTable = std::size_t{64} * 1024;
constexpr std::size_t kMostTracks = 99;
constexpr std::size_t kMostSessions = 8;

// Big-endian number of `bytes` bytes at `at`: 01 2C gives 1 << 8 | 0x2C = 300. The caller makes
// sure that the bytes lie within `b` and that there are at most 8, since more would shift the
// first ones out.
std::uint64_t Be(std::span<const std::uint8_t> b, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | b[at + i];
  return value;
}
// The little-endian counterpart of Be, under the same conditions. It starts at the last byte, so
// 2C 01 gives 300 as well.
std::uint64_t Le(std::span<const std::uint8_t> b, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes; i > 0; --i) value = value << 8 | b[at + i - 1];
  return value;
}

// The size is compared first, so a head or footer too short to hold the mark is simply no match
// and nothing is read past its end.
bool Starts(std::span<const std::uint8_t> bytes, std::string_view with, std::size_t at = 0) {
  return bytes.size() >= at + with.size() &&
         std::memcmp(bytes.data() + at, with.data(), with.size()) == 0;
}

// The file name of `path` with its last extension replaced by `extension`.
std::string Sibling(const std::string& path, std::string_view extension) {
  // Only the part after the last separator is searched for a dot, or a dot in a folder name would
  // count: "my.discs/game" with ".img" gives "game.img". The result carries no folder, because the
  // track's file is later looked up from the container's own folder.
  std::size_t name = path.size();
  while (name > 0 && !platform::IsDirectoryPrefixEnd(path[name - 1])) --name;
  std::string leaf = path.substr(name);
  const std::size_t dot = leaf.rfind('.');
  // A leading dot is part of the name and not the start of an extension, so ".ccd" becomes
  // ".ccd.img".
  if (dot != std::string::npos && dot > 0) leaf.resize(dot);
  return leaf + std::string(extension);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The lines of a text, the byte-order mark some editors put before it dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // The lines are views into `text` and last only as long as it does. CR and LF each end a line,
  // so "a\r\nb" gives "a", "" and "b"; the readers of control files pass over the empty one.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back(Trimmed(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::optional<std::uint64_t> Decimal(std::string_view text) {
  // Twelve digits keep the value below 10^12, so that multiplying it by a sector size of 2352
  // stays far within 64 bits. Signs, inner blanks and empty text give nothing.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The sector size of a Nero track-at-once mode; 0 where the sectors must tell.
std::uint32_t NeroModeSectorBytes(std::uint32_t mode) {
  // A mode not listed still leaves its track among the places. With a size of 0, FindLayout tries
  // the sizes it can tell apart, and a track without a volume descriptor is passed over there.
  switch (mode) {
    case 0x00:
      return kDataSector;
    case 0x02:
    case 0x03:
      return kMode2Sector;
    case 0x05:
    case 0x06:
      return kRawSector;
    case 0x0F:
    case 0x11:
      return kRawSectorWithSubchannel;
    default:
      return 0;
  }
}

// False means that the file ended before the buffer was full, which callers treat as a damaged
// table.
bool ReadExactly(platform::File& file, std::uint64_t at, std::span<std::uint8_t> buffer) {
  return platform::ReadAtOrThrow(file, at, buffer) == buffer.size();
}

// A Nero image's tracks, from the chain of chunks its footer points to.
Container NeroTracks(platform::File& file, std::uint64_t size, std::uint64_t chain, bool version2) {
  Container nero;
  nero.recognised = true;
  // Offsets and sizes inside the track tables are as wide as the footer's offset: 8 bytes in
  // version 2, else 4.
  const std::size_t width = version2 ? 8 : 4;
  std::uint64_t at = chain;
  for (std::size_t chunks = 0; chunks < kMostChunks && at + 8 <= size; ++chunks) {
    std::array<std::uint8_t, 8> header{};
    if (!ReadExactly(file, at, header)) break;
    const std::uint64_t length = Be(header, 4, 4);
    // Either condition ends the walk but keeps the tracks gathered so far, so a chain cut short
    // after its track table can still be used.
    if (Starts(header, "END!") || length > size - at - 8) break;
    // Only the chunk names of this version's width are taken, because a table of the other width
    // would be split at the wrong offsets.
    const bool dao = Starts(header, version2 ? "DAOX" : "DAOI");
    const bool tao = Starts(header, version2 ? "ETN2" : "ETNF");
    if ((dao || tao) && length <= kLargestTrackTable) {
      std::vector<std::uint8_t> table(static_cast<std::size_t>(length));
      if (!ReadExactly(file, at + 8, table)) break;
      // Disc at once: a 22-byte header, then per track its ISRC (12 bytes), sector size (2),
      // mode (1), 3 bytes, and the offsets of its pregap, its index 1 and its end.
      // Track at once: per track its offset, its size, its mode (4), its first sector (4), 4 bytes.
      const std::size_t first = dao ? 22 : 0;
      // Gives 30 bytes for DAOI, 42 for DAOX, 20 for ETNF and 28 for ETN2. An incomplete entry at
      // the end of the table is left out by the loop's bound.
      const std::size_t entry = dao ? 18 + 3 * width : 2 * width + 12;
      for (std::size_t e = first; e + entry <= table.size() && nero.places.size() < kMostTracks;
           e += entry) {
        const std::span<const std::uint8_t> track(table.data() + e, entry);
        if (dao) {
          const auto sector_bytes = static_cast<std::uint32_t>(Be(track, 12, 2));
          // The second of the three offsets is index 1, at byte 22 of a DAOI entry and 26 of a
          // DAOX one; starting at the pregap would put logical sector 16 in the wrong place. Audio
          // tracks are added too and drop out when no volume descriptor is found in them. The
          // empty name stands for the image itself.
          nero.places.push_back({"", Be(track, 18 + width, width), sector_bytes});
        } else {
          const auto mode = static_cast<std::uint32_t>(Be(track, 2 * width, 4));
          // The mode follows an offset and a size of `width` bytes each, so it is at byte 8 or 16
          // of the entry.
          nero.places.push_back({"", Be(track, 0, width), NeroModeSectorBytes(mode)});
        }
      }
    }
    at += 8 + length;
  }
  if (nero.places.empty()) {
    nero.unsupported =
        "a Nero image whose track table cannot be read (cut short?); give an .iso or .cue of the "
        "disc instead";
  }
  return nero;
}

// An Alcohol media descriptor's data tracks, in the .mdf beside it.
Container AlcoholTracks(platform::File& file, std::uint64_t size, const std::string& path) {
  Container mds;
  mds.recognised = true;
  // Long enough for the last field used, the 4 bytes at 80. A shorter file leaves `places` empty
  // and ends in the message below.
  std::array<std::uint8_t, 88> header{};
  if (ReadExactly(file, 0, header)) {
    const std::uint64_t sessions = std::min<std::uint64_t>(Le(header, 20, 2), kMostSessions);
    const std::uint64_t session_blocks = Le(header, 80, 4);
    for (std::uint64_t s = 0; s < sessions; ++s) {
      std::array<std::uint8_t, 24> session{};
      if (session_blocks + 24 * (s + 1) > size ||
          !ReadExactly(file, session_blocks + 24 * s, session)) {
        break;
      }
      // This counts all blocks, those that describe no track included, so the loop goes by blocks
      // and filters them by point. kMostTracks limits the places kept, not the blocks read.
      const std::uint64_t blocks = session[10];
      const std::uint64_t tracks = Le(session, 20, 4);
      for (std::uint64_t t = 0; t < blocks && mds.places.size() < kMostTracks; ++t) {
        std::array<std::uint8_t, 80> track{};
        // Ends this session's blocks only; the next session has its own table and is still tried.
        if (tracks + 80 * (t + 1) > size || !ReadExactly(file, tracks + 80 * t, track)) break;
        // Mode (byte 0; low nibble 9 for audio), point (byte 4: tracks are 1 to 99), sector size
        // (16, 2 bytes), offset in the .mdf (40, 8 bytes), all little-endian.
        const std::uint8_t point = track[4];
        if (point < 1 || point > 99 || (track[0] & 0x0F) == 0x09 || track[0] == 0) continue;
        mds.places.push_back({Sibling(path, ".mdf"), Le(track, 40, 8),
                              static_cast<std::uint32_t>(Le(track, 16, 2))});
      }
    }
  }
  if (mds.places.empty()) {
    mds.unsupported =
        "an Alcohol media descriptor without a data track read here; give the .mdf beside it, or "
        "an .iso or .cue of the disc";
  }
  return mds;
}

// What a packed file is, told by its first bytes; empty for none of these.
std::string_view Packing(std::span<const std::uint8_t> head) {
  if (Starts(head, "\x1F\x8B")) return "a gzip-compressed file; uncompress it and give the image";
  if (Starts(head, "BZh")) return "a bzip2-compressed file; uncompress it and give the image";
  // The length is given because the mark ends in a NUL byte, which a plain literal would lose. The
  // literal is split because "7" is a hexadecimal digit and would otherwise be read as part of the
  // \xFD escape.
  if (Starts(head, std::string_view("\xFD"
                                    "7zXZ\0",
                                    6))) {
    return "an xz-compressed file; uncompress it and give the image";
  }
  if (Starts(head, "PK\x03\x04")) return "a ZIP archive; unpack it and give the image inside";
  if (Starts(head, "7z\xBC\xAF\x27\x1C"))
    return "a 7z archive; unpack it and give the image inside";
  if (Starts(head, "Rar!")) return "a RAR archive; unpack it and give the image inside";
  if (Starts(head, "CISO")) return "a compressed ISO (.cso); expand it to an .iso and give that";
  // With its NUL byte counted, the mark does not match a text that merely begins with "ECM".
  if (Starts(head, std::string_view("ECM\0", 4))) {
    return "an ECM-encoded image; decode it to a .bin and give that or its .cue";
  }
  // Byte 32769 is one past the start of sector 16 (16 * 2048 = 32768), where a descriptor's
  // identifier follows its type byte. OpenDiscImage gets here only after finding no ISO 9660
  // descriptor.
  if (Starts(head, "BEA01", 16 * 2048 + 1)) {
    return "a UDF file system without an ISO 9660 one; mount it and give the folder";
  }
  return {};
}

}  // namespace

std::optional<Container> CloneCdTracks(std::string_view text, const std::string& path) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || platform::ToUpperAscii(lines.front()) != "[CLONECD]") return std::nullopt;
  Container ccd;
  ccd.recognised = true;
  // Per [TRACK n] section: its mode (0, or none given, audio; 1 and 2 data) and its INDEX 1.
  bool in_track = false;
  std::uint64_t mode = 0;
  std::uint64_t index = 0;
  // Closes the current section, adding its track if it is a data track, and clears the values so
  // that none carries over into the next section.
  const auto end_track = [&] {
    if (in_track && mode != 0 && ccd.places.size() < kMostTracks) {
      // INDEX 1 counts sectors of the .img, so 1000 becomes byte 1000 * 2352 = 2352000.
      ccd.places.push_back({Sibling(path, ".img"), index * kRawSector, kRawSector});
    }
    in_track = false;
    mode = 0;
    index = 0;
  };
  for (const std::string_view line : lines) {
    const std::string upper = platform::ToUpperAscii(line);
    if (upper.starts_with("[")) {
      // Must come before `in_track` is set for the new section, since it clears that flag.
      end_track();
      in_track = upper.starts_with("[TRACK");
      continue;
    }
    const std::size_t equals = upper.find('=');
    if (!in_track || equals == std::string::npos) continue;
    const std::string_view key = Trimmed(std::string_view(upper).substr(0, equals));
    // A value that is no plain number counts as 0, which for MODE means audio and for INDEX 1 the
    // start of the .img.
    const std::uint64_t value =
        Decimal(Trimmed(std::string_view(upper).substr(equals + 1))).value_or(0);
    if (key == "MODE") mode = value;
    if (key == "INDEX 1") index = value;
  }
  // No heading follows the last section, so it has to be closed here or its track would be lost.
  end_track();
  // Without track sections the whole .img is the one data track.
  if (ccd.places.empty()) ccd.places.push_back({Sibling(path, ".img"), 0, kRawSector});
  return ccd;
}

std::optional<Container> CdrdaoTracks(std::string_view text) {
  Container toc;
  bool header = false;
  bool tracks = false;
  std::uint32_t sector_bytes = 0;  // of the current track; 0 for audio or none
  for (std::string_view line : Lines(text)) {
    line = Trimmed(line.substr(0, line.find("//")));
    const std::vector<std::string> words = SheetWords(line);
    if (words.empty()) continue;
    const std::string keyword = platform::ToUpperAscii(words[0]);
    if (keyword == "CD_ROM" || keyword == "CD_DA" || keyword == "CD_ROM_XA" || keyword == "CD_I") {
      header = true;
    } else if (keyword == "TRACK" && words.size() >= 2) {
      const std::string mode = platform::ToUpperAscii(words[1]);
      sector_bytes = mode == "MODE1" || mode == "MODE2_FORM1" ? kDataSector
                     : mode == "MODE2"                        ? kMode2Sector
                     : mode == "MODE1_RAW" || mode == "MODE2_RAW" || mode == "MODE2_FORM_MIX"
                         ? kRawSector
                         : 0;
      // This also turns away cue sheets: in "TRACK 01 MODE1/2352" the second word is "01", no
      // known mode, so the text is left for OpenCueTrack.
      if (mode != "AUDIO" && sector_bytes == 0) return std::nullopt;   // no table of contents
      // The subchannel bytes follow each sector, so MODE1_RAW with RW has a stride of 2352 + 96 =
      // 2448 bytes.
      if (sector_bytes != 0 && words.size() >= 3) sector_bytes += 96;  // RW or RW_RAW
      tracks = true;
    } else if ((keyword == "DATAFILE" || keyword == "FILE") && words.size() >= 2 && tracks &&
               sector_bytes != 0 && toc.places.size() < kMostTracks) {
      TrackPlace place{words[1], 0, sector_bytes};
      if (words.size() >= 3 && words[2].starts_with("#")) {
        // A "#" offset is already in bytes and is taken as it stands.
        place.start = Decimal(std::string_view(words[2]).substr(1)).value_or(0);
      } else if (keyword == "FILE" && words.size() >= 3) {
        // A time is counted in frames of one sector each, so 150 frames of 2352 bytes start the
        // track at byte 352800.
        place.start = SheetFrames(words[2]).value_or(0) * sector_bytes;
      }
      toc.places.push_back(place);
    } else if (keyword == "START" && words.size() >= 2 && !toc.places.empty() &&
               sector_bytes != 0) {
      // The track's first part in its file is its pregap; its data begin after it.
      toc.places.back().start += SheetFrames(words[1]).value_or(0) * sector_bytes;
    }
  }
  // One disc type line or one data track is enough to claim the text. With neither, the caller
  // goes on to read it as a cue sheet.
  if (!header && toc.places.empty()) return std::nullopt;
  toc.recognised = true;
  if (toc.places.empty()) {
    toc.unsupported = "a table of contents without a data track read here; give an .iso or .cue";
  }
  return toc;
}

// Binary marks are tried before text: the Alcohol head, the Nero footer, then the packings. A
// result that is not recognised is no failure, as OpenDiscImage then tries the file as a cue
// sheet.
Container ReadContainer(platform::File& file, std::uint64_t size, const std::string& path) {
  // The head holds the text of a control file, and sector 16 of 2048-byte sectors.
  static_assert(kLargestControlText >= std::size_t{17} * kDataSector);
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kLargestControlText)));
  // Cut to what was really read, so that the tests below do not take unfilled zero bytes for
  // content.
  head.resize(platform::ReadAtOrThrow(file, 0, head));
  if (Starts(head, "MEDIA DESCRIPTOR")) return AlcoholTracks(file, size, path);
  std::array<std::uint8_t, 12> footer{};
  if (size >= footer.size() && ReadExactly(file, size - footer.size(), footer)) {
    // The version 2 footer fills all 12 bytes, a name and an 8-byte offset. The version 1 footer
    // is only the last 8, so its name is at 4 and its offset at 8.
    if (Starts(footer, "NER5")) return NeroTracks(file, size, Be(footer, 4, 8), true);
    if (Starts(std::span<const std::uint8_t>(footer).subspan(4), "NERO")) {
      return NeroTracks(file, size, Be(footer, 8, 4), false);
    }
  }
  Container packed;
  if (const std::string_view packing = Packing(head); !packing.empty()) {
    packed.recognised = true;
    packed.unsupported = packing;
    return packed;
  }
  // A larger file was read only in part, and a NUL byte means that it is not text, so neither goes
  // to the text parsers.
  if (size <= kLargestControlText && std::find(head.begin(), head.end(), 0) == head.end()) {
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (std::optional<Container> ccd = CloneCdTracks(text, path)) return *ccd;
    if (std::optional<Container> toc = CdrdaoTracks(text)) return *toc;
  }
  return packed;
}

}  // namespace korvane
