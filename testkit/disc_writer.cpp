// Writing small disc images and their raw sectors.
#include "testkit/disc_writer.h"

#include <algorithm>
#include <set>

namespace testkit {
namespace {

// Folder sizes and sector addresses are computed in this unit, so it has to agree with the logical
// block size that Descriptor writes.
constexpr std::size_t kSector = DiscImageBytes::kSector;
// The descriptors and their terminator take sectors 16 to 18 at most, so folders starting here
// cannot overlap them.
constexpr std::uint32_t kFirstFolderSector = 20;

// ISO 9660 stores most numbers twice, little-endian and then big-endian: 20 becomes 14 00 00 00 00
// 00 00 14 in hex.
void PutBoth32(Bytes& out, std::uint32_t value) {
  AppendU32(out, value);
  AppendU32Be(out, value);
}

void PutBoth16(Bytes& out, unsigned value) {
  AppendU16(out, value);
  AppendU16Be(out, value);
}

// Widens each char to two big-endian bytes, "A" giving 00 41. The cast keeps chars above 0x7F from
// being sign-extended.
Bytes Ucs2(std::string_view name) {
  Bytes out;
  for (const char c : name) AppendU16Be(out, static_cast<std::uint8_t>(c));
  return out;
}

Bytes Record(std::uint32_t sector, std::uint32_t size, std::uint8_t flags, const Bytes& name,
             const Bytes& system_use = {}) {
  Bytes out;
  // The fixed fields take 33 bytes, so an even-length name needs one pad byte to bring the
  // system-use area to an even offset. A 1-byte name gives 34 with no pad, a 4-byte name 38 with
  // one. The total is stored in a single byte and must stay within 255.
  const std::size_t length = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0) + system_use.size();
  AppendU8(out, static_cast<unsigned>(length));
  AppendU8(out, 0);
  PutBoth32(out, sector);
  PutBoth32(out, size);
  // A constant timestamp, its first byte counting years from 1900, keeps the image identical from
  // run to run.
  const std::uint8_t date[7] = {126, 12, 24, 12, 0, 0, 0};
  AppendBytes(out, date);
  AppendU8(out, flags);
  AppendU8(out, 0);
  AppendU8(out, 0);
  PutBoth16(out, 1);
  AppendU8(out, static_cast<unsigned>(name.size()));
  AppendBytes(out, name);
  if (name.size() % 2 == 0) AppendU8(out, 0);
  AppendBytes(out, system_use);
  out.resize(length, 0);
  return out;
}

// A Rock Ridge name entry whose length byte counts its own 5-byte header, so a 10-character name
// gives 15.
Bytes NameEntry(std::string_view name) {
  Bytes out = {'N', 'M', static_cast<std::uint8_t>(5 + name.size()), 1, 0};
  AppendText(out, name);
  return out;
}

// Points to system-use data held in another sector. The 28 bytes are a 4-byte header plus three
// both-endian numbers: sector, offset and length. The offset is 0 because MakeDiscImage puts each
// name at the start of its own sector.
Bytes ContinuationEntry(std::uint32_t sector, std::uint32_t bytes) {
  Bytes out = {'C', 'E', 28, 1};
  PutBoth32(out, sector);
  PutBoth32(out, 0);
  PutBoth32(out, bytes);
  return out;
}

// The name ISO 9660 level 1 allows for `name`.
std::string LevelOneName(std::string_view name) {
  // Splits at the last dot, so earlier dots end up in the stem and become underscores:
  // "long.file-name.txt" turns into "LONG_FIL.TXT".
  const std::size_t dot = name.rfind('.');
  std::string stem(name.substr(0, dot));
  std::string type(dot == std::string_view::npos ? "" : name.substr(dot + 1));
  const auto map = [](std::string& part, std::size_t most) {
    for (char& c : part) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
    }
    if (part.size() > most) part.resize(most);
  };
  map(stem, 8);
  map(type, 3);
  return dot == std::string_view::npos ? stem : stem + "." + type;
}

// One directory of a tree, keyed by its path in a map. MakeDiscImage fills in the size first, in
// bytes rounded up to whole sectors, and the sector afterwards; both stay 0 until then.
struct Folder {
  std::string path;                // "" for the root
  std::set<std::string> folders;   // names of sub-folders
  std::vector<std::size_t> files;  // indices into the file list, in name order
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
};

// "a/b/c" gives "a/b", while a top-level name and the root itself both give "", which is what ends
// the climb in MakeDiscImage.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Without a slash, rfind returns npos and adding 1 wraps to 0, so the whole path comes back.
std::string Leaf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// One folder's records, none crossing a sector.
struct FolderRecords {
  Bytes bytes;
  std::vector<std::pair<std::string, std::size_t>> at;  // path -> offset in `bytes`
};

void AddRecord(FolderRecords& records, const std::string& path, const Bytes& record) {
  const std::size_t used = records.bytes.size() % kSector;
  // Zero-fills the rest of the sector when the record would not fit: with 2048-byte sectors, 2000
  // used and a 60-byte record, 48 zeros go in. A zero length byte tells readers to move on to the
  // next sector.
  if (used + record.size() > kSector) records.bytes.resize(records.bytes.size() + kSector - used);
  // Taken after the padding, so the offset is that of the record itself. Callers pass an empty
  // path for records that should not be looked up.
  if (!path.empty()) records.at.emplace_back(path, records.bytes.size());
  AppendBytes(records.bytes, record);
}

// The runs of sectors holding one file. There is at least one even for an empty file, and sectors
// are 0 until MakeDiscImage assigns them.
struct FileExtents {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;  // sector, size
};

// Rock Ridge in the primary tree: its kind, and the continuation sector of each file by index.
struct RockRidgeNames {
  RockRidge kind = RockRidge::kNone;
  // Filled only for kInContinuations, once the folders have their sectors.
  std::map<std::size_t, std::uint32_t> continuation;
};

// Runs once to measure a folder and again to write it. The length depends on names and piece
// counts but not on addresses, so the placeholder zeros of the first pass give the same size as
// the final records.
FolderRecords FolderBytes(const Folder& folder, const Folder& parent,
                          const std::map<std::string, Folder>& folders,
                          const std::vector<DiscEntry>& files,
                          const std::vector<FileExtents>& extents, bool joliet,
                          const RockRidgeNames& rock = {}) {
  FolderRecords records;
  const bool rr = !joliet && rock.kind != RockRidge::kNone;
  // The entry that announces system-use data, recognised by its check bytes BE EF. It belongs only
  // in the first record of the root folder.
  const Bytes sp = {'S', 'P', 7, 1, 0xBE, 0xEF, 0};
  AddRecord(
      records, "",
      Record(folder.sector, folder.size, 0x02, Bytes{0}, rr && folder.path.empty() ? sp : Bytes{}));
  // A one-byte name of 0 stands for the folder itself and of 1 for its parent.
  AddRecord(records, "", Record(parent.sector, parent.size, 0x02, Bytes{1}));
  const auto name_of = [&](const std::string& name) {
    Bytes out;
    if (joliet) return Ucs2(name);
    AppendText(out, rr ? LevelOneName(name) : name);
    return out;
  };
  const std::string prefix = folder.path.empty() ? "" : folder.path + "/";
  for (const std::string& name : folder.folders) {
    // The lookup throws if the sub-folder is absent, so the map must hold every folder named in a
    // parent's set.
    const Folder& sub = folders.at(prefix + name);
    // Sub-folders carry their long name in the record even under kInContinuations; only files go
    // through a continuation sector.
    AddRecord(records, prefix + name,
              Record(sub.sector, sub.size, 0x02, name_of(name), rr ? NameEntry(name) : Bytes{}));
  }
  for (const std::size_t i : folder.files) {
    const std::string leaf = Leaf(files[i].path);
    Bytes name = name_of(leaf);
    AppendText(name, joliet ? "" : ";1");
    // The version suffix has to be two bytes per character as well, so the name is encoded afresh:
    // "a.b;1" takes 10 bytes.
    if (joliet) name = Ucs2(leaf + ";1");
    Bytes use;
    if (rr) {
      // In the measuring pass no continuation sector is known yet, and 0 takes up the same room.
      use = rock.kind == RockRidge::kInRecords
                ? NameEntry(leaf)
                : ContinuationEntry(rock.continuation.contains(i) ? rock.continuation.at(i) : 0,
                                    static_cast<std::uint32_t>(NameEntry(leaf).size()));
    }
    const auto& pieces = extents[i].pieces;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      // Flag 0x80 says that another record of the same file follows, so three pieces carry 0x80,
      // 0x80 and 0.
      const bool more = p + 1 < pieces.size();
      AddRecord(records, p == 0 ? files[i].path : "",
                Record(pieces[p].first, pieces[p].second, more ? 0x80 : 0x00, name, use));
    }
  }
  return records;
}

// Builds one volume descriptor sector. Each resize moves to the fixed offset of the next field, so
// the appends between them must not be reordered or change width.
Bytes Descriptor(std::uint8_t type, std::uint32_t volume_sectors, const Folder& root, bool joliet) {
  Bytes out;
  AppendU8(out, type);
  AppendText(out, "CD001");
  AppendU8(out, 1);
  AppendU8(out, 0);
  out.resize(8, 0);
  out.resize(72, ' ');  // system and volume identifiers
  std::copy_n("SAMPLE_CD", 9, out.begin() + 40);
  out.resize(80, 0);
  PutBoth32(out, volume_sectors);
  out.resize(120, 0);
  // This escape sequence marks the descriptor as Joliet, with two-byte names.
  if (joliet) std::copy_n("%/E", 3, out.begin() + 88);
  PutBoth16(out, 1);     // volume set size
  PutBoth16(out, 1);     // volume sequence number
  PutBoth16(out, 2048);  // logical block size
  PutBoth32(out, 0);     // path table size: none written, none read
  out.resize(156, 0);
  // The root's record sits at offset 156, the position MakeDiscImage reports in image.records.
  AppendBytes(out, Record(root.sector, root.size, 0x02, Bytes{0}));
  out.resize(881, 0);
  AppendU8(out, 1);  // file structure version
  out.resize(kSector, 0);
  return out;
}

// The sector address of logical sector `lba` in minutes, seconds and frames, in BCD, counted from
// the start of the disc's lead-in gap (150 frames before sector 0).
void PutAddress(Bytes& out, std::uint32_t lba) {
  // Sector 16 is frame 166, written as 00 02 16: 75 frames make a second.
  const std::uint32_t frames = lba + 150;
  // Packs two decimal digits into one byte, 42 becoming 0x42.
  const auto bcd = [](std::uint32_t v) { return ((v / 10) % 10) << 4 | v % 10; };
  AppendU8(out, bcd(frames / (60 * 75)));
  AppendU8(out, bcd(frames / 75 % 60));
  AppendU8(out, bcd(frames % 75));
}

}  // namespace

// Everything is laid out before anything is written, since records hold the addresses of folders
// and files. After the descriptors come the primary folders, the Joliet folders, the continuation
// sectors and finally the file data. A non-empty file needs most_extent above 0, or cutting it
// into pieces would never finish.
DiscImageBytes MakeDiscImage(const std::vector<DiscEntry>& files, bool joliet,
                             std::uint32_t most_extent, RockRidge rock_ridge) {
  RockRidgeNames rock{rock_ridge, {}};
  std::map<std::string, Folder> folders;
  folders[""].path = "";
  // Sorts indices rather than entries, so files and extents keep sharing the caller's numbering.
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return files[a].path < files[b].path; });
  for (const std::size_t i : order) {
    std::string folder = Parent(files[i].path);
    folders[folder].path = folder;
    folders[folder].files.push_back(i);
    // Registers each ancestor up to the root: "a/b/c.txt" adds b to a and then a to the root, even
    // if a holds no files of its own.
    while (!folder.empty()) {
      const std::string parent = Parent(folder);
      folders[parent].path = parent;
      folders[parent].folders.insert(Leaf(folder));
      folder = parent;
    }
  }
  // Sizes first (with placeholder addresses), then addresses, then the records themselves.
  std::vector<FileExtents> extents(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::size_t left = files[i].bytes.size();
    // The body runs at least once, so an empty file still gets a piece of size 0 and with it a
    // directory record. With most_extent 2048, 5000 bytes split into 2048, 2048 and 904.
    do {
      const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(left, most_extent));
      extents[i].pieces.emplace_back(0, piece);
      left -= piece;
    } while (left > 0);
  }
  const std::size_t trees = joliet ? 2 : 1;
  std::uint32_t next = kFirstFolderSector;
  for (auto& [path, folder] : folders) {
    const FolderRecords sized = FolderBytes(folder, folder, folders, files, extents, false, rock);
    const FolderRecords sized_joliet = FolderBytes(folder, folder, folders, files, extents, true);
    // Both trees get the larger of the two sizes, so one figure serves either version of the
    // folder.
    const std::size_t bytes = std::max(sized.bytes.size(), sized_joliet.bytes.size());
    folder.size = static_cast<std::uint32_t>((bytes + kSector - 1) / kSector * kSector);
  }
  // Copied after sizing but before addressing, because the Joliet folders have the same sizes and
  // sectors of their own.
  std::map<std::string, Folder> joliet_folders = folders;
  for (auto& [path, folder] : folders) {
    folder.sector = next;
    next += folder.size / static_cast<std::uint32_t>(kSector);
  }
  if (joliet) {
    for (auto& [path, folder] : joliet_folders) {
      folder.sector = next;
      next += folder.size / static_cast<std::uint32_t>(kSector);
    }
  }
  if (rock_ridge == RockRidge::kInContinuations) {
    for (const std::size_t i : order) rock.continuation[i] = next++;
  }
  DiscImageBytes image;
  for (const std::size_t i : order) {
    // Each piece starts on a sector boundary. One of size 0 takes no sector, so it shares its
    // address with whatever comes next.
    for (auto& [sector, size] : extents[i].pieces) {
      sector = next;
      next += static_cast<std::uint32_t>((size + kSector - 1) / kSector);
    }
  }
  // By now next is the total sector count. Zero-filling up front means gaps and sector tails need
  // no writing later.
  image.bytes.assign(std::size_t{next} * kSector, 0);
  const auto place = [&](std::size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  place(16 * kSector, Descriptor(1, next, folders.at(""), false));
  image.records[""] = 16 * kSector + 156;
  if (joliet) {
    place(17 * kSector, Descriptor(2, next, joliet_folders.at(""), true));
    image.records["J:"] = 17 * kSector + 156;
  }
  Bytes terminator = {255, 'C', 'D', '0', '0', '1', 1};
  // Follows the last descriptor: sector 17 with one tree, 18 with two.
  place((16 + trees) * kSector, terminator);
  for (std::size_t tree = 0; tree < trees; ++tree) {
    const std::map<std::string, Folder>& these = tree == 0 ? folders : joliet_folders;
    for (const auto& [path, folder] : these) {
      const Folder& parent = these.at(Parent(path));
      const FolderRecords records = FolderBytes(folder, path.empty() ? folder : parent, these,
                                                files, extents, tree == 1, rock);
      const std::size_t at = std::size_t{folder.sector} * kSector;
      place(at, records.bytes);
      for (const auto& [record_path, offset] : records.at) {
        // Joliet records are told apart by a prefix, as in "J:docs/a.txt". The root keys set above
        // survive because AddRecord skips empty paths.
        image.records[(tree == 1 ? "J:" : "") + record_path] = at + offset;
      }
    }
  }
  for (const auto& [i, sector] : rock.continuation) {
    place(std::size_t{sector} * kSector, NameEntry(Leaf(files[i].path)));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::size_t from = 0;
    image.data[files[i].path] = std::size_t{extents[i].pieces.front().first} * kSector;
    for (const auto& [sector, size] : extents[i].pieces) {
      std::copy_n(files[i].bytes.begin() + static_cast<std::ptrdiff_t>(from), size,
                  image.bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{sector} * kSector));
      from += size;
    }
  }
  return image;
}

// Wraps each sector's worth of image data in a raw sector. The sync pattern, address and mode byte
// take 16 bytes, and mode 2 adds an 8-byte subheader; the bare layout has the subheader alone.
Bytes RawSectors(std::span<const std::uint8_t> image, RawLayout layout,
                 std::uint32_t first_sector) {
  const bool bare = layout == RawLayout::kMode2Form1Bare;
  const bool mode2 = layout == RawLayout::kMode2Form1 || bare;
  const std::size_t sector_bytes =
      layout == RawLayout::kMode1Subchannel ? 2448 : (bare ? 2336 : 2352);
  Bytes out;
  out.reserve((image.size() + kSector - 1) / kSector * sector_bytes);
  for (std::size_t at = 0, lba = first_sector; at < image.size(); at += kSector, ++lba) {
    const std::size_t start = out.size();
    if (!bare) {
      AppendU8(out, 0x00);
      for (int i = 0; i < 10; ++i) AppendU8(out, 0xFF);
      AppendU8(out, 0x00);
      PutAddress(out, static_cast<std::uint32_t>(lba));
      AppendU8(out, mode2 ? 2 : 1);
    }
    if (mode2) {
      const Bytes subheader = {0, 0, 0x08, 0, 0, 0, 0x08, 0};  // file, channel, submode: data
      AppendBytes(out, subheader);
    }
    const std::size_t size = std::min(kSector, image.size() - at);
    AppendBytes(out, image.subspan(at, size));
    // Zeros fill a short last block as well as the checksum and subchannel areas, which are not
    // computed. A mode 1 sector holding 2048 data bytes is padded from 2064 to 2352.
    out.resize(start + sector_bytes, 0);
  }
  return out;
}

// The name goes between the quotes unescaped, and the index is copied as given.
std::string CueSheet(std::string_view bin_name, std::string_view mode, std::string_view index) {
  return "FILE \"" + std::string(bin_name) + "\" BINARY\n  TRACK 01 " + std::string(mode) +
         "\n    INDEX 01 " + std::string(index) + "\n";
}

namespace {

// Writes the low bytes of value, highest first: 0x0102 in 4 bytes gives 00 00 01 02.
void AppendBe(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    AppendU8(out, static_cast<unsigned>(value >> (8 * i) & 0xFF));
}

void AppendLe(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) AppendU8(out, static_cast<unsigned>(value >> (8 * i) & 0xFF));
}

// A Nero track-at-once mode for a sector size.
unsigned NeroMode(const ContainerTrack& track) {
  // Audio wins over the sector size; among data tracks, any size not listed below gets 0x05.
  if (track.audio) return 0x07;
  return track.sector_bytes == 2048   ? 0x00
         : track.sector_bytes == 2336 ? 0x03
         : track.sector_bytes == 2448 ? 0x0F
                                      : 0x05;
}

}  // namespace

// Appends the track table behind the data, leaving the data at offset 0 so that track offsets hold
// unchanged. Version 2 widens offsets and lengths from 4 to 8 bytes.
Bytes NeroImage(const Bytes& data, const std::vector<ContainerTrack>& tracks, bool version2,
                bool disc_at_once) {
  const int width = version2 ? 8 : 4;
  Bytes out = data;
  // Must be read before the chunks are appended, as the footer uses it to point at the first one.
  const std::uint64_t chain = out.size();
  Bytes table;
  if (disc_at_once) {
    AppendBe(table, 0, 4);               // the chunk's size again
    table.resize(table.size() + 14, 0);  // catalogue number
    AppendBe(table, 0, 2);               // disc type
    AppendU8(table, 1);
    AppendU8(table, static_cast<unsigned>(tracks.size()));
    for (const ContainerTrack& track : tracks) {
      table.resize(table.size() + 12, 0);  // ISRC
      AppendBe(table, track.sector_bytes, 2);
      AppendU8(table, NeroMode(track));
      table.resize(table.size() + 3, 0);
      AppendBe(table, track.offset, width);  // index 0: no pregap
      AppendBe(table, track.offset, width);
      AppendBe(table, track.offset + track.bytes, width);
    }
  } else {
    for (const ContainerTrack& track : tracks) {
      AppendBe(table, track.offset, width);
      AppendBe(table, track.bytes, width);
      AppendBe(table, NeroMode(track), 4);
      AppendBe(table, 0, 4);
      AppendBe(table, 0, 4);
    }
  }
  AppendText(out, disc_at_once ? (version2 ? "DAOX" : "DAOI") : (version2 ? "ETN2" : "ETNF"));
  AppendBe(out, table.size(), 4);
  AppendBytes(out, table);
  // An empty chunk ends the list. The footer comes last so that a reader can find it from the end
  // of the file.
  AppendText(out, "END!");
  AppendBe(out, 0, 4);
  AppendText(out, version2 ? "NER5" : "NERO");
  AppendBe(out, chain, width);
  return out;
}

Bytes AlcoholDescriptor(const std::vector<ContainerTrack>& tracks) {
  Bytes out;
  AppendText(out, "MEDIA DESCRIPTOR");
  AppendU8(out, 1);
  AppendU8(out, 3);     // version
  AppendLe(out, 0, 2);  // CD-ROM
  AppendLe(out, 1, 2);  // one session
  out.resize(80, 0);
  AppendLe(out, 88, 4);  // the session block follows the header
  AppendLe(out, 0, 4);
  // The session: its first and last sector, number, its blocks, first and last track, and where
  // its track blocks lie.
  AppendLe(out, 0, 4);
  AppendLe(out, 0, 4);
  AppendLe(out, 1, 2);
  AppendU8(out, static_cast<unsigned>(tracks.size()));
  AppendU8(out, 0);
  AppendLe(out, 1, 2);
  AppendLe(out, tracks.size(), 2);
  AppendLe(out, 0, 4);
  // The track blocks start at 112, after the 88-byte header and this 24-byte session block.
  AppendLe(out, 88 + 24, 4);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const ContainerTrack& track = tracks[i];
    const std::size_t start = out.size();
    AppendU8(out, track.audio ? 0xA9 : 0xAA);
    AppendU8(out, 0);
    // The low four bits are the track's control flags, where 4 means data.
    AppendU8(out, track.audio ? 0x10 : 0x14);
    AppendU8(out, 0);
    AppendU8(out, static_cast<unsigned>(i + 1));  // point: the track number
    // Padding is relative to this block's start, which keeps every block 80 bytes long: the second
    // track begins at 192.
    out.resize(start + 16, 0);
    AppendLe(out, track.sector_bytes, 2);
    out.resize(start + 40, 0);
    AppendLe(out, track.offset, 8);
    AppendLe(out, 1, 4);
    out.resize(start + 80, 0);
  }
  return out;
}

}  // namespace testkit
