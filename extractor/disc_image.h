// A disc image read as the CD it holds: an ISO 9660 file system (ECMA-119) on 2048-byte sectors,
// or on raw 2352-byte sectors (Mode 1, or Mode 2 Form 1), with or without 96 bytes of subchannel
// after each (2448 bytes), or the first data track a cue sheet names. All of it is recognised by
// the bytes, never by a file name. Only what the extractor needs is read: the root folder, two
// folders in it and the files looked up in those. Names are those a mounted disc shows: Rock Ridge
// names where the volume has them, else Joliet names, else the primary ones.
//
// Every field is checked before use; a record that fails a check (both-endian fields that
// disagree, a record that runs past its sector, a name that could reach outside a folder,
// interleaved files) is passed over as if it were not there. Folders are read a sector at a time;
// what a listing keeps is bounded by the names asked for, not by the folder's size.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/sector_layout.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace korvane {

// One contiguous piece of a file: from a logical sector on, `bytes` bytes.
struct Extent {
  std::uint32_t sector = 0;
  std::uint32_t bytes = 0;
};

// A file or folder on the disc: its pieces, in order (more than one for a multi-extent file).
struct DiscFile {
  static constexpr std::size_t kMostExtents = 64;  // further pieces are left out
  std::vector<Extent> extents;
  std::uint64_t size = 0;  // of all extents together
  bool folder = false;
};

struct DiscImage {
  static constexpr std::uint32_t kSectorData = kDataSector;
  // Shared by every reader once the walk begins: positioned reads only. The Windows host's ReadAt
  // moves the handle's one position and back, which is safe there only as that build copies
  // serially; workers on Windows would need a handle each (or overlapped reads).
  platform::File file;
  SectorLayout layout;
  bool device = false;  // a block device, read one request at a time
  bool joliet = false;  // names come from the Joliet descriptor
  // Names come from the Rock Ridge entries of the primary tree; each record's System Use area
  // begins `use_skip` bytes in (as the root's SP entry says).
  bool rock_ridge = false;
  std::uint8_t use_skip = 0;
  std::vector<platform::FileIdentity> sources;  // the image, and the cue sheet that named it
  std::uint64_t image_bytes = 0;                // the image file's size when it was opened
  std::uint32_t volume_sectors = 0;             // as the primary descriptor says; 0 if unsound
  DiscFile root;
  // The files looked up so far, by the path the run composes for them (the image's path, a
  // separator, the folder and file names as the catalogues spell them).
  std::map<std::string, DiscFile> files;
};

// Opens `path` (a regular file or a block device) as a disc image. False when it is none that is
// read here, or the file a cue sheet names is missing or none either. Throws IoFailure when the
// image cannot be read. The file a cue sheet names is looked up next to it, ignoring case.
bool OpenDiscImage(const std::string& path, platform::FolderSnapshots& snapshots, DiscImage& image);

// Looks `names` up in the root folder's sub-folder `folder` (each ignoring ASCII case, the exact
// spelling first, else the first match in byte order, as on a mounted disc) and records what is
// found under root + folder + separator + name. Throws IoFailure when the image cannot be read,
// or when a folder's sector that lies inside the volume lies past the image's end (a cut image;
// past the volume's end too, a folder's size field is broken and the folder ends there).
void LookUpOnDisc(DiscImage& image, const std::string& root, std::string_view folder,
                  std::span<const std::string> names);

// An entry of a folder listing: its name as a mounted disc shows it, and where it lies.
struct ListedEntry {
  std::string name;
  DiscFile file;
};

// Every entry of the root folder (`folder` empty) or of its sub-folder `folder`, in disc order,
// for tools that show an image. Unlike the lookups, its memory grows with the folder.
std::vector<ListedEntry> ListDiscFolder(DiscImage& image, std::string_view folder);

// The file recorded under `path`, or nothing.
const DiscFile* FileOnDisc(const DiscImage& image, const std::string& path);

// Throws IoFailure ("cannot read <image>: <reason>") when a piece of `file` lies past the image's
// end, so that a cut image is never taken for a sound one: the reason names `name` and, when the
// image is shorter than its volume says, that it is cut short.
void RequireWholeOnDisc(const DiscImage& image, const DiscFile& file, std::string_view name);

// Reads up to `buffer.size()` bytes of `file` from `offset` on; fewer at the file's end or where
// the image ends early. Raw sectors come in runs through `scratch` (at least one raw sector).
// Throws IoFailure on a read error.
std::size_t ReadDisc(DiscImage& image, const DiscFile& file, std::uint64_t offset,
                     std::span<std::uint8_t> buffer, std::span<std::uint8_t> scratch);

// Copies `length` bytes of `file` from `offset` on to the current position of `target`, through
// `buffer` (raw sectors are read in runs as long as it and their data picked out) or, on 2048-byte
// sectors and with kKernelFirst, by the kernel. Stops early at the file's or the image's end, on a
// read error or a failed write, and says how far it got.
platform::CopyResult CopyFromDisc(DiscImage& image, const DiscFile& file, std::uint64_t offset,
                                  std::uint64_t length, platform::File& target,
                                  std::span<std::uint8_t> buffer, platform::CopyMethod method);

}  // namespace korvane
