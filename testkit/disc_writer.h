// Disc images written from the ISO 9660 standard (ECMA-119) and the CD sector formats alone, for
// the tests, the fuzzers and the sample CD: a small image of files two folders deep on 2048-byte
// sectors, with or without a Joliet tree beside the primary one, and the same sectors as raw
// 2352-byte (Mode 1, Mode 2 Form 1) or 2448-byte (with subchannel) sectors, with their cue sheet.
// Every record's place in the image is told, so that a test can break one field at a time.
// Error detection and correction bytes of raw sectors are left zero: nothing here checks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/byte_order.h"

namespace testkit {

// A file of the image by its path below the root, "GROOVIE/DIR.RL"; its folders are made.
struct DiscEntry {
  std::string path;
  Bytes bytes;
};

struct DiscImageBytes {
  static constexpr std::size_t kSector = 2048;
  Bytes bytes;
  // Where each directory record begins in `bytes`, by path ("GROOVIE", "GROOVIE/DIR.RL"); those of
  // the Joliet tree with "J:" in front. "" is the root's record in the primary descriptor and
  // "J:" that in the Joliet one.
  std::map<std::string, std::size_t> records;
  // Where each file's bytes begin, by path.
  std::map<std::string, std::size_t> data;
};

// The offsets of a directory record's fields (ECMA-119 9.1).
struct RecordField {
  static constexpr std::size_t kLength = 0;
  static constexpr std::size_t kExtentLe = 2;
  static constexpr std::size_t kExtentBe = 6;
  static constexpr std::size_t kSizeLe = 10;
  static constexpr std::size_t kSizeBe = 14;
  static constexpr std::size_t kFlags = 25;
  static constexpr std::size_t kUnitSize = 26;
  static constexpr std::size_t kNameLength = 32;
  static constexpr std::size_t kName = 33;
};

// Rock Ridge names in the primary tree: none; an NM entry in each record; or, for files, an NM
// entry in a continuation area of its own (a sector after the folders, named by a CE entry).
// With either, the root's own record holds the SP entry, and the primary names are made what
// ISO 9660 level 1 allows: upper case, `_` for any other character and for all dots but the last,
// at most 8 characters before the dot and 3 after.
enum class RockRidge { kNone, kInRecords, kInContinuations };

// Names are recorded with ";1" after file names (a folder's as they are); in the Joliet tree in
// UCS-2, big-endian. Files bigger than `most_extent` bytes are recorded in several extents.
DiscImageBytes MakeDiscImage(const std::vector<DiscEntry>& files, bool joliet = false,
                             std::uint32_t most_extent = 0xFFFFF800u,
                             RockRidge rock_ridge = RockRidge::kNone);

// kMode2Form1Bare is Mode 2 Form 1 without the sync pattern and header: 2336-byte sectors.
enum class RawLayout { kMode1, kMode2Form1, kMode1Subchannel, kMode2Form1Bare };

// Each 2048-byte sector of `image` as a raw sector: sync pattern, header (address and mode),
// Mode 2's subheader, the data, zeros for the rest. The first is logical sector `first_sector`.
Bytes RawSectors(std::span<const std::uint8_t> image, RawLayout layout,
                 std::uint32_t first_sector = 0);

// The cue sheet of one data track in `bin_name` ("MODE1/2352", "MODE2/2352", "MODE2/2336" or
// "MODE1/2048"), its INDEX 01 at `index` ("mm:ss:ff").
std::string CueSheet(std::string_view bin_name, std::string_view mode,
                     std::string_view index = "00:00:00");

// Containers of a disc's tracks, as the programs that make them write them (the fields read, the
// rest zero). A track: its sector size, its offset in the data file, its size and whether it is
// audio.
struct ContainerTrack {
  std::uint32_t sector_bytes = 2352;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  bool audio = false;
};

// `data` with a Nero footer after it: version 2 ("NER5", 64-bit offsets) or 1 ("NERO"), the
// tracks in a disc-at-once table (DAOX or DAOI, each track's index 1 at its offset) or a
// track-at-once one (ETN2 or ETNF).
Bytes NeroImage(const Bytes& data, const std::vector<ContainerTrack>& tracks, bool version2,
                bool disc_at_once);

// An Alcohol media descriptor of one session of `tracks` (in the .mdf beside it).
Bytes AlcoholDescriptor(const std::vector<ContainerTrack>& tracks);

}  // namespace testkit
