// Reading a disc image: its sector layout, its volume descriptors and the folders the extractor
// looks in.
#include "extractor/disc_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "extractor/cue_sheet.h"
#include "extractor/disc_container.h"
#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/path.h"

namespace korvane {
namespace {

constexpr std::uint32_t kData = DiscImage::kSectorData;
constexpr std::uint32_t kLargestSector = kRawSectorWithSubchannel;
// A bare raw image may begin with the two seconds of pregap before the first track's sector 0.
constexpr std::uint32_t kPregapSectors = 150;
// The volume descriptors begin at logical sector 16 and end with a terminator; a disc has a
// handful, so a run of more than this many is no disc.
constexpr std::uint32_t kFirstDescriptor = 16;
constexpr std::uint32_t kMostDescriptors = 32;

// Directory record fields (ECMA-119 9.1), as offsets into the record.
constexpr std::size_t kRecordLength = 0;
constexpr std::size_t kExtentLe = 2;
constexpr std::size_t kExtentBe = 6;
constexpr std::size_t kSizeLe = 10;
constexpr std::size_t kSizeBe = 14;
constexpr std::size_t kFlags = 25;
constexpr std::size_t kUnitSize = 26;
constexpr std::size_t kInterleaveGap = 27;
constexpr std::size_t kNameLength = 32;
constexpr std::size_t kName = 33;
constexpr std::size_t kSmallestRecord = 34;  // with a name of one byte
constexpr std::uint8_t kFlagFolder = 0x02;
constexpr std::uint8_t kFlagAssociated = 0x04;
constexpr std::uint8_t kFlagMoreExtents = 0x80;
// Volume descriptor fields (ECMA-119 8.4, 8.5).
constexpr std::size_t kVolumeSectorsLe = 80;
constexpr std::size_t kVolumeSectorsBe = 84;
constexpr std::size_t kBlockSizeLe = 128;
constexpr std::size_t kBlockSizeBe = 130;
constexpr std::size_t kRootRecord = 156;
constexpr std::size_t kEscapes = 88;
constexpr std::uint8_t kPrimary = 1;
constexpr std::uint8_t kSupplementary = 2;
constexpr std::uint8_t kTerminator = 255;

// The 12 bytes that open every raw sector.
constexpr std::array<std::uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t kModeByte = 15;
constexpr std::size_t kSubmodeByte = 18;  // of Mode 2: the first copy of the subheader's submode
constexpr std::uint8_t kSubmodeForm2 = 0x20;

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at + 3]} | std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at]} << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint16_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at + 1] | b[at] << 8);
}

bool IsTwoKiB(const SectorLayout& layout) { return layout.sector_bytes == kData; }

std::size_t ReadImageAt(DiscImage& image, std::uint64_t at, std::span<std::uint8_t> buffer,
                        bool throwing, bool& failed) {
  if (throwing) return platform::ReadAtOrThrow(image.file, at, buffer);
  bool this_failed = false;
  const std::size_t got = platform::ReadAt(image.file, at, buffer, this_failed);
  failed = failed || this_failed;
  return got;
}

// Reads in one call the data of logical sectors from `sector` on, beginning `within` bytes into
// the first and at most `want` bytes, as many sectors as `buffer` holds raw, and leaves the data
// at the front of `buffer`. Fewer bytes where the image ends early.
std::size_t ReadRun(DiscImage& image, std::uint64_t sector, std::uint32_t within,
                    std::uint64_t want, std::span<std::uint8_t> buffer, bool throwing,
                    bool& failed) {
  const SectorLayout& layout = image.layout;
  if (IsTwoKiB(layout)) {
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(want, buffer.size()));
    return ReadImageAt(image, layout.start + sector * kData + within, buffer.first(size), throwing,
                       failed);
  }
  const std::uint64_t sectors = (within + want + kData - 1) / kData;
  const auto count = static_cast<std::size_t>(
      std::min<std::uint64_t>(sectors, buffer.size() / layout.sector_bytes));
  const std::size_t got = ReadImageAt(image, layout.start + sector * layout.sector_bytes,
                                      buffer.first(count * layout.sector_bytes), throwing, failed);
  std::size_t out = 0;
  for (std::size_t i = 0; i < count && out < want; ++i) {
    const std::uint32_t skip = i == 0 ? within : 0;
    const std::size_t from = i * layout.sector_bytes + layout.data_offset + skip;
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(kData - skip, want - out));
    if (got <= from) break;
    const std::size_t have = std::min(take, got - from);
    // The data moves towards the front only: `from` is never below `out`.
    std::memmove(buffer.data() + out, buffer.data() + from, have);
    out += have;
    if (have < take) break;
  }
  return out;
}

// Where `offset` of a file lies: the extent and the offset in it; false past the last extent.
bool Locate(const DiscFile& file, std::uint64_t offset, std::size_t& index, std::uint64_t& into) {
  for (index = 0; index < file.extents.size(); ++index) {
    if (offset < file.extents[index].bytes) {
      into = offset;
      return true;
    }
    offset -= file.extents[index].bytes;
  }
  return false;
}

bool HasSync(std::span<const std::uint8_t> sector) {
  return std::equal(kSync.begin(), kSync.end(), sector.begin());
}

bool IsDescriptor(std::span<const std::uint8_t> data) {
  return data.size() >= 7 && std::memcmp(data.data() + 1, "CD001", 5) == 0;
}

// The layout under which logical sector 16 of the image, from `start` and `pregap` sectors of the
// layout on, is a volume descriptor: tried with `sector_bytes` only when given (by a cue sheet),
// else raw sectors first (their sync pattern tells them), then plain ones. A raw sector's mode
// byte, or the subheader of a Mode 2 sector kept without sync and header, says where its data lie.
std::optional<SectorLayout> FindLayout(DiscImage& image, std::uint64_t start,
                                       std::uint32_t sector_bytes, std::uint32_t pregap = 0) {
  std::array<std::uint8_t, kLargestSector> sector{};
  const std::array<std::uint32_t, 4> sizes = {kRawSector, kRawSectorWithSubchannel, kData,
                                              kMode2Sector};
  for (const std::uint32_t size : sizes) {
    if (sector_bytes != 0 ? size != sector_bytes : size == kMode2Sector) continue;
    bool failed = false;
    const std::span<std::uint8_t> raw(sector.data(), size);
    const std::uint64_t from = start + std::uint64_t{pregap} * size;
    if (ReadImageAt(image, from + std::uint64_t{kFirstDescriptor} * size, raw, true, failed) !=
        size) {
      continue;
    }
    SectorLayout layout{size, 0, from};
    if (size == kMode2Sector) {
      if ((raw[kSubmodeByte - 16] & kSubmodeForm2) != 0) continue;
      layout.data_offset = 8;
    } else if (size != kData) {
      if (!HasSync(raw)) continue;
      if (raw[kModeByte] == 1) {
        layout.data_offset = 16;
      } else if (raw[kModeByte] == 2 && (raw[kSubmodeByte] & kSubmodeForm2) == 0) {
        layout.data_offset = 24;
      } else {
        continue;
      }
    }
    if (IsDescriptor(raw.subspan(layout.data_offset))) return layout;
  }
  return std::nullopt;
}

// A name as recorded: Joliet names are UCS-2, big-endian, and come out in UTF-8.
std::string DecodeName(std::span<const std::uint8_t> bytes, bool joliet) {
  if (!joliet) return {bytes.begin(), bytes.end()};
  std::string name;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned c = unsigned{bytes[i]} << 8 | bytes[i + 1];
    if (c < 0x80) {
      name += static_cast<char>(c);
    } else if (c < 0x800) {
      name += static_cast<char>(0xC0 | c >> 6);
      name += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      name += static_cast<char>(0xE0 | c >> 12);
      name += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      name += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return name;
}

// The name without its version (";1") and without a trailing ".", as a mounted disc shows it;
// empty for one that could name anything but an entry of this folder.
std::string PlainName(std::string name) {
  name = name.substr(0, name.find(';'));
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return {};
  }
  return name;
}

// A name asked for in one folder listing, and the best entry seen for it so far.
struct Wanted {
  std::string spelled;
  DiscFile found;
  std::string found_name;
  bool any = false;
  bool exact = false;
};

struct Listing {
  std::vector<Wanted> wanted;
  std::map<std::string, std::vector<std::size_t>> by_upper;  // upper-cased name to `wanted`
  bool keep_all = false;                                     // every entry goes to `all` as well
  std::vector<ListedEntry> all;
  // A multi-extent file whose last piece has not come yet.
  DiscFile pending;
  std::string pending_name;
  bool pending_open = false;
};

Listing MakeListing(std::span<const std::string> names) {
  Listing listing;
  for (const std::string& name : names) {
    listing.by_upper[platform::ToUpperAscii(name)].push_back(listing.wanted.size());
    listing.wanted.push_back({name, {}, {}, false, false});
  }
  return listing;
}

void Offer(Listing& listing, const std::string& name, const DiscFile& file) {
  if (listing.keep_all) listing.all.push_back({name, file});
  const auto found = listing.by_upper.find(platform::ToUpperAscii(name));
  if (found == listing.by_upper.end()) return;
  for (const std::size_t i : found->second) {
    Wanted& wanted = listing.wanted[i];
    if (wanted.exact) continue;
    if (name == wanted.spelled) {
      wanted.exact = true;
    } else if (wanted.any && !(name < wanted.found_name)) {
      continue;
    }
    wanted.found = file;
    wanted.found_name = name;
    wanted.any = true;
  }
}

void EndPending(Listing& listing) {
  if (listing.pending_open) Offer(listing, listing.pending_name, listing.pending);
  listing.pending_open = false;
}

void AddExtent(DiscFile& file, std::uint32_t sector, std::uint32_t bytes) {
  if (file.extents.size() >= DiscFile::kMostExtents) return;
  file.extents.push_back({sector, bytes});
  file.size += bytes;
}

// Rock Ridge (System Use Sharing Protocol, IEEE P1281, and RRIP, P1282): entries after a record's
// name, each a two-letter signature, its length (at least 4, within the area), a version and
// data. SP in the root's own record says the volume uses them and how many bytes each area skips
// first; NM pieces make up the name a mounted disc shows; CE points to a continuation area (a
// sector, an offset and a length, each both-endian), followed a bounded number of times; ST ends.
constexpr std::size_t kEntryHeader = 4;
constexpr std::size_t kMostContinuations = 8;
constexpr std::size_t kLongestName = 255;
constexpr std::uint8_t kNameContinues = 0x01;
constexpr std::uint8_t kNameSpecial = 0x06;  // the folder itself or its parent

// Where the System Use area of a record begins: after the name and its padding to an even length.
std::size_t UseAreaStart(std::span<const std::uint8_t> record) {
  const std::size_t name_length = record[kNameLength];
  return kName + name_length + (name_length % 2 == 0 ? 1 : 0);
}

bool IsSpEntry(std::span<const std::uint8_t> area) {
  return area.size() >= 7 && area[0] == 'S' && area[1] == 'P' && area[2] >= 7 && area[4] == 0xBE &&
         area[5] == 0xEF;
}

// The Rock Ridge name of a record whose System Use area is `area`; empty where it has none that
// is whole (a broken entry or continuation ends the reading, and the record keeps its primary
// name).
std::string RockRidgeName(DiscImage& image, std::span<const std::uint8_t> area) {
  std::string name;
  bool named = false;
  bool continues = false;
  std::array<std::uint8_t, kLargestSector> continuation{};
  for (std::size_t hops = 0;;) {
    // The continuation area this one points to: sector, offset and length.
    std::optional<std::array<std::uint32_t, 3>> next;
    std::size_t at = 0;
    while (at + kEntryHeader <= area.size()) {
      const std::span<const std::uint8_t> entry = area.subspan(at);
      const std::size_t length = entry[2];
      if (length < kEntryHeader || length > entry.size()) break;
      at += length;
      if (entry[0] == 'S' && entry[1] == 'T') break;
      if (entry[0] == 'N' && entry[1] == 'M' && length > kEntryHeader) {
        if ((entry[4] & kNameSpecial) != 0) return {};
        name.append(entry.begin() + 5, entry.begin() + static_cast<std::ptrdiff_t>(length));
        if (name.size() > kLongestName) return {};
        named = true;
        continues = (entry[4] & kNameContinues) != 0;
      } else if (entry[0] == 'C' && entry[1] == 'E' && length >= 28 && !next) {
        const std::uint32_t sector = Le32(entry, 4);
        const std::uint32_t offset = Le32(entry, 12);
        const std::uint32_t bytes = Le32(entry, 20);
        if (sector == Be32(entry, 8) && offset == Be32(entry, 16) && bytes == Be32(entry, 24) &&
            offset < kData && bytes <= kData - offset) {
          next = std::array<std::uint32_t, 3>{sector, offset, bytes};
        }
      }
    }
    if (!next || ++hops > kMostContinuations) break;
    bool failed = false;
    const auto [sector, offset, bytes] = *next;
    if (ReadRun(image, sector, 0, kData, continuation, true, failed) <
        std::size_t{offset} + bytes) {
      break;
    }
    area = std::span<const std::uint8_t>(continuation.data() + offset, bytes);
  }
  if (!named || continues) return {};
  return name;
}

// One directory record that passed its checks.
void TakeRecord(Listing& listing, const std::string& name, std::uint32_t sector,
                std::uint32_t bytes, std::uint8_t flags) {
  const bool folder = (flags & kFlagFolder) != 0;
  if (listing.pending_open && name == listing.pending_name && folder == listing.pending.folder) {
    AddExtent(listing.pending, sector, bytes);
    if ((flags & kFlagMoreExtents) == 0) EndPending(listing);
    return;
  }
  EndPending(listing);
  DiscFile file;
  file.folder = folder;
  AddExtent(file, sector, bytes);
  if ((flags & kFlagMoreExtents) != 0) {
    listing.pending = std::move(file);
    listing.pending_name = name;
    listing.pending_open = true;
    return;
  }
  Offer(listing, name, file);
}

// The records of one sector of a folder. A record that would run past the sector ends the
// sector's records, as does a length of zero (the rest of a sector is padding).
void TakeSector(DiscImage& image, Listing& listing, std::span<const std::uint8_t> data) {
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t length = data[at + kRecordLength];
    if (length < kSmallestRecord || length > data.size() - at) return;  // 0 included
    const std::span<const std::uint8_t> record = data.subspan(at, length);
    at += length;
    const std::size_t name_length = record[kNameLength];
    if (name_length == 0 || kName + name_length > length) continue;
    const std::span<const std::uint8_t> name = record.subspan(kName, name_length);
    if (name_length == 1 && name[0] <= 1) continue;  // the folder itself and its parent
    const std::uint32_t sector = Le32(record, kExtentLe);
    const std::uint32_t bytes = Le32(record, kSizeLe);
    const std::uint8_t flags = record[kFlags];
    if (sector != Be32(record, kExtentBe) || bytes != Be32(record, kSizeBe) ||
        record[kUnitSize] != 0 || record[kInterleaveGap] != 0 || (flags & kFlagAssociated) != 0) {
      continue;
    }
    std::string plain;
    const std::size_t use = UseAreaStart(record) + image.use_skip;
    if (image.rock_ridge && use < length) {
      plain = RockRidgeName(image, record.subspan(use));
      if (plain.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos || plain == "." ||
          plain == "..") {
        continue;
      }
    }
    if (plain.empty()) plain = PlainName(DecodeName(name, image.joliet));
    if (!plain.empty()) TakeRecord(listing, plain, sector, bytes, flags);
  }
}

// Where the image file holds the last data byte of `bytes` bytes from logical sector `sector` on,
// one past it; 0 for none.
std::uint64_t EndInImage(const SectorLayout& layout, std::uint64_t sector, std::uint64_t bytes) {
  if (bytes == 0) return 0;
  const std::uint64_t last = sector + (bytes - 1) / kData;
  return layout.start + last * layout.sector_bytes + layout.data_offset + (bytes - 1) % kData + 1;
}

[[noreturn]] void ThrowPastTheEnd(const DiscImage& image, std::string_view what) {
  std::string reason = std::string(what) + " lies past the image's end";
  const std::uint64_t volume_end =
      EndInImage(image.layout, 0, std::uint64_t{image.volume_sectors} * kData);
  if (image.image_bytes < volume_end) {
    const std::uint64_t sectors =
        image.image_bytes <= image.layout.start
            ? 0
            : (image.image_bytes - image.layout.start) / image.layout.sector_bytes;
    reason += " (the image is cut short: it holds " + std::to_string(sectors) +
              " of its volume's " + std::to_string(image.volume_sectors) + " sectors)";
  }
  throw platform::IoFailure("read", image.file.path, reason);
}

// Reads a folder a sector at a time, offering each entry to the listing. `what` names the folder
// in the failure of a cut image.
void ScanFolder(DiscImage& image, const DiscFile& folder, Listing& listing, std::string_view what) {
  std::array<std::uint8_t, kLargestSector> sector{};
  for (const Extent& extent : folder.extents) {
    for (std::uint64_t done = 0; done < extent.bytes; done += kData) {
      const auto want =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(kData, extent.bytes - done));
      bool failed = false;
      const std::size_t got = ReadRun(image, std::uint64_t{extent.sector} + done / kData, 0, want,
                                      sector, true, failed);
      TakeSector(image, listing, std::span<const std::uint8_t>(sector.data(), got));
      if (got < want) {
        if (extent.sector + done / kData < image.volume_sectors) ThrowPastTheEnd(image, what);
        EndPending(listing);
        return;
      }
    }
  }
  EndPending(listing);
}

// The root folder a volume descriptor names, if its record and block size are sound.
std::optional<DiscFile> RootFolder(std::span<const std::uint8_t> descriptor) {
  if (Le16(descriptor, kBlockSizeLe) != kData || Be16(descriptor, kBlockSizeBe) != kData) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> record = descriptor.subspan(kRootRecord, kSmallestRecord);
  const std::uint32_t sector = Le32(record, kExtentLe);
  const std::uint32_t bytes = Le32(record, kSizeLe);
  if (record[kRecordLength] < kSmallestRecord || sector != Be32(record, kExtentBe) ||
      bytes != Be32(record, kSizeBe) || (record[kFlags] & kFlagFolder) == 0) {
    return std::nullopt;
  }
  DiscFile root;
  root.folder = true;
  AddExtent(root, sector, bytes);
  return root;
}

bool IsJolietEscape(std::span<const std::uint8_t> descriptor) {
  const std::span<const std::uint8_t> escape = descriptor.subspan(kEscapes, 3);
  return escape[0] == '%' && escape[1] == '/' &&
         (escape[2] == '@' || escape[2] == 'C' || escape[2] == 'E');
}

// Whether a tree's root folder is sound: its first sector lies in the image and opens with the
// folder's own record ("\0"), which names the same extent. A root zeroed, past the image's end
// or pointing at another structure (a volume descriptor, say) is not. With `use_skip`, the SP
// entry of that record, when it has one, says the tree has Rock Ridge entries.
bool SoundRoot(DiscImage& image, const DiscFile& root, std::optional<std::uint8_t>* use_skip) {
  std::array<std::uint8_t, kLargestSector> sector{};
  bool failed = false;
  const std::size_t got =
      ReadRun(image, root.extents.front().sector, 0, kData, sector, true, failed);
  if (got < kSmallestRecord) return false;
  const std::span<const std::uint8_t> record(sector.data(), sector[kRecordLength]);
  if (record.size() < kSmallestRecord || record.size() > got || record[kNameLength] != 1 ||
      record[kName] != 0 || Le32(record, kExtentLe) != root.extents.front().sector ||
      Be32(record, kExtentBe) != root.extents.front().sector ||
      (record[kFlags] & kFlagFolder) == 0) {
    return false;
  }
  const std::size_t use = UseAreaStart(record);
  if (use_skip != nullptr && use < record.size() && IsSpEntry(record.subspan(use))) {
    *use_skip = record[use + 6];
  }
  return true;
}

// Reads the volume descriptors and picks the names a mounted disc shows: those of Rock Ridge in
// the primary tree where its root says so, else the Joliet tree's, else the primary names. A tree
// whose root is unsound is passed over for the next; when none is sound, the first there is stays
// (and its reading then fails, or finds nothing).
bool ReadVolume(DiscImage& image) {
  std::array<std::uint8_t, kLargestSector> sector{};
  std::optional<DiscFile> primary;
  std::optional<DiscFile> joliet;
  for (std::uint32_t i = 0; i < kMostDescriptors; ++i) {
    bool failed = false;
    if (ReadRun(image, kFirstDescriptor + i, 0, kData, sector, true, failed) != kData) break;
    const std::span<const std::uint8_t> descriptor(sector.data(), kData);
    if (!IsDescriptor(descriptor) || descriptor[0] == kTerminator) break;
    if (descriptor[0] == kPrimary && !primary) {
      primary = RootFolder(descriptor);
      const std::uint32_t sectors = Le32(descriptor, kVolumeSectorsLe);
      if (sectors == Be32(descriptor, kVolumeSectorsBe)) image.volume_sectors = sectors;
    }
    if (descriptor[0] == kSupplementary && !joliet && IsJolietEscape(descriptor)) {
      joliet = RootFolder(descriptor);
    }
  }
  if (!primary && !joliet) return false;
  std::optional<std::uint8_t> use_skip;
  const bool primary_sound = primary && SoundRoot(image, *primary, &use_skip);
  if (primary_sound && use_skip) {
    image.rock_ridge = true;
    image.use_skip = *use_skip;
    image.root = *primary;
  } else if (joliet && (SoundRoot(image, *joliet, nullptr) || !primary_sound)) {
    image.joliet = true;
    image.root = *joliet;
  } else {
    image.root = primary ? *primary : *joliet;
    image.joliet = !primary;
  }
  return true;
}

void AddSource(DiscImage& image) { image.sources.push_back(platform::Identify(image.file)); }

// Whether a FILE name is an absolute path: from the root ("/x", "\\x") or a drive ("C:\\x").
bool IsAbsoluteTrackPath(std::string_view named) {
  if (!named.empty() && (named[0] == '/' || named[0] == '\\')) return true;
  return named.size() > 2 && named[1] == ':' && (named[2] == '/' || named[2] == '\\') &&
         ((named[0] >= 'A' && named[0] <= 'Z') || (named[0] >= 'a' && named[0] <= 'z'));
}

// The file a cue sheet's FILE line names: a name alone beside the cue sheet, a relative path
// from the cue sheet's folder, an absolute path as written; either separator, every part looked
// up ignoring case. When the folder a path names does not exist (a cue sheet moved from another
// computer, say), the file of its name beside the cue sheet is meant; when the folder exists, the
// path means that folder's file only, and a file of that name elsewhere never stands in for it.
std::string TrackFilePath(const std::string& cue_path, const std::string& named,
                          platform::FolderSnapshots& snapshots) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= named.size();) {
    const std::size_t end = std::min(named.find_first_of("/\\", at), named.size());
    if (end > at) parts.push_back(named.substr(at, end - at));
    at = end + 1;
  }
  if (parts.empty() || !platform::IsPlainFileName(parts.back())) return {};
  std::size_t folder_end = cue_path.size();
  while (folder_end > 0 && !platform::IsDirectoryPrefixEnd(cue_path[folder_end - 1])) --folder_end;
  const std::string beside = cue_path.substr(0, folder_end);
  std::string folder = beside;
  std::size_t first = 0;
  if (IsAbsoluteTrackPath(named)) {
    folder = named[1] == ':' ? parts[first++] + platform::kSeparator
                             : std::string(1, platform::kSeparator);
  }
  for (std::size_t i = first; i + 1 < parts.size(); ++i) {
    folder = platform::ResolvePath(folder, {parts[i]}, snapshots) + platform::kSeparator;
  }
  // The folder without its last separator, but for a root ("/", "C:\\") that is nothing else.
  const bool root = folder.size() == 1 || (folder.size() == 3 && folder[1] == ':');
  if (folder != beside &&
      platform::KindOfPath(root ? folder : folder.substr(0, folder.size() - 1)) !=
          platform::PathKind::kFolder) {
    folder = beside;
  }
  return platform::ResolvePath(folder, {parts.back()}, snapshots);
}

// The image as the first data track of the cue sheet it holds.
bool OpenCueTrack(DiscImage& image, std::uint64_t size, platform::FolderSnapshots& snapshots) {
  if (size > kLargestCueSheet) return false;
  std::vector<std::uint8_t> text(static_cast<std::size_t>(size));
  text.resize(platform::ReadAtOrThrow(image.file, 0, text));
  const std::optional<CueTrack> track =
      FirstDataTrack(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  if (!track) return false;
  const std::string path = TrackFilePath(image.file.path, track->file, snapshots);
  platform::File file;
  if (path.empty() || platform::KindOfPath(path) != platform::PathKind::kFile ||
      platform::OpenFileOrDevice(path, file) != platform::OpenStatus::kOpened) {
    return false;
  }
  image.file = std::move(file);
  image.image_bytes = platform::Size(image.file);
  AddSource(image);
  const std::optional<SectorLayout> layout =
      FindLayout(image, track->first_sector * track->sector_bytes, track->sector_bytes);
  if (!layout) return false;
  image.layout = *layout;
  return ReadVolume(image);
}

// A sector size a container gave, if it is one read here; else 0, for the sectors to tell.
std::uint32_t KnownSectorBytes(std::uint32_t bytes) {
  return bytes == kData || bytes == kMode2Sector || bytes == kRawSector ||
                 bytes == kRawSectorWithSubchannel
             ? bytes
             : 0;
}

// The image as the first data track a container says holds a volume, in the container file or
// in the data file it names beside it. A container that is recognised but gives no such track is
// a failure that says what it is and what to give instead.
bool OpenContainerTrack(DiscImage& image, const Container& container,
                        platform::FolderSnapshots& snapshots) {
  const std::string container_path = image.file.path;
  std::string missing;
  for (const TrackPlace& place : container.places) {
    if (!place.data_file.empty()) {
      const std::string path = TrackFilePath(container_path, place.data_file, snapshots);
      platform::File data;
      if (path.empty() || platform::KindOfPath(path) != platform::PathKind::kFile ||
          platform::OpenFileOrDevice(path, data) != platform::OpenStatus::kOpened) {
        if (missing.empty()) missing = place.data_file;
        continue;
      }
      image.file = std::move(data);
      image.image_bytes = platform::Size(image.file);
      const platform::FileIdentity identity = platform::Identify(image.file);
      if (std::find(image.sources.begin(), image.sources.end(), identity) == image.sources.end()) {
        image.sources.push_back(identity);
      }
    }
    if (const std::optional<SectorLayout> layout =
            FindLayout(image, place.start, KnownSectorBytes(place.sector_bytes))) {
      image.layout = *layout;
      return ReadVolume(image);
    }
  }
  if (!container.unsupported.empty()) {
    throw platform::IoFailure("read", container_path, container.unsupported);
  }
  if (!missing.empty()) {
    throw platform::IoFailure("read", container_path,
                              "the data file it names, " + missing +
                                  ", is not beside it; put it there, or give the image itself");
  }
  throw platform::IoFailure(
      "read", container_path,
      "none of its tracks holds an ISO 9660 volume; give an .iso or .cue of the game's disc");
}

}  // namespace

bool OpenDiscImage(const std::string& path, platform::FolderSnapshots& snapshots,
                   DiscImage& image) {
  const platform::PathKind kind = platform::KindOfPath(path);
  if (kind != platform::PathKind::kFile && kind != platform::PathKind::kDevice) return false;
  if (platform::OpenFileOrDevice(path, image.file) != platform::OpenStatus::kOpened) return false;
  image.device = kind == platform::PathKind::kDevice;
  image.image_bytes = platform::Size(image.file);
  AddSource(image);
  for (const std::uint32_t pregap : {0u, kPregapSectors}) {
    if (const std::optional<SectorLayout> layout = FindLayout(image, 0, 0, pregap)) {
      if (pregap != 0 && layout->sector_bytes == kData) continue;  // a pregap is a raw image's
      image.layout = *layout;
      return ReadVolume(image);
    }
  }
  if (image.device) return false;
  const Container container = ReadContainer(image.file, image.image_bytes, image.file.path);
  if (container.recognised) return OpenContainerTrack(image, container, snapshots);
  return OpenCueTrack(image, image.image_bytes, snapshots);
}

void LookUpOnDisc(DiscImage& image, const std::string& root, std::string_view folder,
                  std::span<const std::string> names) {
  const std::string folder_name(folder);
  Listing top = MakeListing(std::span<const std::string>(&folder_name, 1));
  ScanFolder(image, image.root, top, "the root folder");
  const Wanted& found = top.wanted.front();
  if (!found.any || !found.found.folder) return;
  Listing listing = MakeListing(names);
  ScanFolder(image, found.found, listing, "folder " + folder_name);
  for (Wanted& wanted : listing.wanted) {
    if (!wanted.any) continue;
    image.files[root + folder_name + platform::kSeparator + wanted.spelled] =
        std::move(wanted.found);
  }
}

std::vector<ListedEntry> ListDiscFolder(DiscImage& image, std::string_view folder) {
  DiscFile listed = image.root;
  if (!folder.empty()) {
    const std::string folder_name(folder);
    Listing top = MakeListing(std::span<const std::string>(&folder_name, 1));
    ScanFolder(image, image.root, top, "the root folder");
    if (!top.wanted.front().any || !top.wanted.front().found.folder) return {};
    listed = top.wanted.front().found;
  }
  Listing listing;
  listing.keep_all = true;
  ScanFolder(image, listed, listing,
             folder.empty() ? "the root folder" : "folder " + std::string(folder));
  return std::move(listing.all);
}

const DiscFile* FileOnDisc(const DiscImage& image, const std::string& path) {
  const auto found = image.files.find(path);
  return found == image.files.end() ? nullptr : &found->second;
}

void RequireWholeOnDisc(const DiscImage& image, const DiscFile& file, std::string_view name) {
  for (const Extent& extent : file.extents) {
    if (EndInImage(image.layout, extent.sector, extent.bytes) > image.image_bytes) {
      ThrowPastTheEnd(image, name);
    }
  }
}

std::size_t ReadDisc(DiscImage& image, const DiscFile& file, std::uint64_t offset,
                     std::span<std::uint8_t> buffer, std::span<std::uint8_t> scratch) {
  std::size_t total = 0;
  std::size_t index = 0;
  std::uint64_t into = 0;
  while (total < buffer.size() && Locate(file, offset + total, index, into)) {
    const Extent& extent = file.extents[index];
    const std::uint64_t want = std::min<std::uint64_t>(extent.bytes - into, buffer.size() - total);
    const std::uint64_t sector = extent.sector + into / kData;
    const auto within = static_cast<std::uint32_t>(into % kData);
    bool failed = false;
    std::size_t got = 0;
    if (IsTwoKiB(image.layout)) {
      got = ReadRun(image, sector, within, want, buffer.subspan(total), true, failed);
    } else {
      got = ReadRun(image, sector, within, want, scratch, true, failed);
      std::memcpy(buffer.data() + total, scratch.data(), got);
    }
    total += got;
    if (got == 0) break;
  }
  return total;
}

platform::CopyResult CopyFromDisc(DiscImage& image, const DiscFile& file, std::uint64_t offset,
                                  std::uint64_t length, platform::File& target,
                                  std::span<std::uint8_t> buffer, platform::CopyMethod method) {
  platform::CopyResult result;
  std::size_t index = 0;
  std::uint64_t into = 0;
  while (result.copied < length && Locate(file, offset + result.copied, index, into)) {
    const Extent& extent = file.extents[index];
    const std::uint64_t want = std::min<std::uint64_t>(extent.bytes - into, length - result.copied);
    if (IsTwoKiB(image.layout)) {
      const platform::CopyResult part = platform::CopyRange(
          image.file, image.layout.start + std::uint64_t{extent.sector} * kData + into, want,
          target, buffer, method);
      result.copied += part.copied;
      result.read_failed = part.read_failed;
      result.write_failed = part.write_failed;
      if (part.copied < want || part.read_failed || part.write_failed) break;
      continue;
    }
    const std::size_t got =
        ReadRun(image, extent.sector + into / kData, static_cast<std::uint32_t>(into % kData), want,
                buffer, false, result.read_failed);
    if (got > 0 && !platform::TryWrite(target, buffer.first(got))) {
      result.write_failed = true;
      break;
    }
    result.copied += got;
    if (got == 0 || result.read_failed) break;
  }
  return result;
}

}  // namespace korvane
