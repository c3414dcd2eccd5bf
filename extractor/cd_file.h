// The CD the run reads, wherever it is: a mounted disc's (or a copy's) folders, or a disc image
// whose files are read through the image's one shared handle with positioned reads. Everything
// that depends on which of the two it is stays behind these few calls: looking a file up,
// opening, reading, copying from, identifying and closing it, and what the CD's medium says of
// reading it concurrently. The catalogue readers and the record's steps use only them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/disc_image.h"
#include "extractor/sector_layout.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace korvane {

struct CdSource {
  std::string root;  // the CD path as the command line gave it, ending in a separator
  // Every folder of the CD that a lookup lists is listed once in the run; used on the main
  // thread only.
  platform::FolderSnapshots snapshots;
  bool opened = false;
  // The disc image the root names, when it names one (a regular file, or a block device on
  // Linux). Its lookups are all made before the walk; during it, its handle only serves
  // positioned reads, from any thread.
  std::optional<DiscImage> image;
  bool usable = true;  // false for an image that is none read here: it has no files
};

struct CdFile {
  platform::File file;  // in a folder
  // On an image, while the file is open: the image, and the file's pieces on it.
  DiscImage* image = nullptr;
  DiscFile extents;
  std::uint64_t position = 0;         // of the next sequential read on an image
  std::vector<std::uint8_t> scratch;  // raw sectors of sequential reads on an image
  std::string path;                   // as composed: the name failures give
};

// Opens the CD at `cd.root`, once: a root that names a file or a block device (without its
// separator) is read as a disc image, anything else as a folder. An image that is none read here
// has no files: its catalogues are not found, as in a folder that is no CD. Throws IoFailure
// when the image cannot be read.
void OpenCd(CdSource& cd);

// Looks `names` up in the root's sub-folder `folder` ahead of the opens that need them: an image
// reads the folder once here; a folder is listed when a path is first resolved in it.
void LookUp(CdSource& cd, std::string_view folder, std::span<const std::string> names);

// The path of `name` in the root's sub-folder `folder`: in a folder each part as found there
// (ignoring ASCII case), on an image composed as spelled, as its lookups recorded it.
std::string PathOnCd(CdSource& cd, std::string_view folder, std::string_view name);

// Whether something lies at `path` now. The identity an output must never replace joins
// `guarded`: a folder's file's own; on an image the image stands for all of its files (Sources).
bool TakeInput(CdSource& cd, const std::string& path, std::vector<platform::FileIdentity>& guarded);

// The files the CD itself is read from and no output may replace: an image and the cue sheet or
// container that named it; none for a folder.
std::vector<platform::FileIdentity> Sources(const CdSource& cd);

// The path whose medium decides how the CD is read (the root, or the image file), and whether
// the CD is a block device that is an optical drive (by its device type), read one request at a
// time.
std::string MediumPath(const CdSource& cd);
bool IsOpticalDrive(const CdSource& cd);

// The room a read of `data_bytes` from a file on the CD may need besides its buffer: on an image
// the data is picked out of raw sectors, which take more bytes (a folder's file needs none).
constexpr std::size_t RawScratchBytes(std::size_t data_bytes) {
  return data_bytes / kDataSector * kRawSectorWithSubchannel;
}

// A file already open in a folder, as a file on the CD.
CdFile InFolder(platform::File file);

// Opens the file at `path` (as PathOnCd gives it). kNotFound when the CD holds no such file (an
// image that is none read here holds none); in a folder what opening it said (kFailed where it
// exists but cannot be opened, say for want of descriptors).
platform::OpenStatus OpenCdFile(CdSource& cd, const std::string& path, CdFile& file);

bool IsOpen(const CdFile& file);

// Throws IoFailure ("cannot read <image>: <reason>") when the open file cannot be read whole: on
// an image, when a piece of it lies past the image's end (the reason names `name`).
void RequireWhole(const CdFile& file, std::string_view name);

// Reads on from the last read, until `buffer` is full or the file ends; throws IoFailure on a
// read error.
std::size_t Read(CdFile& file, std::span<std::uint8_t> buffer);

// Moves the position of the next sequential read to `offset`. Throws IoFailure when a folder's
// file cannot take it.
void Seek(CdFile& file, std::uint64_t offset);

// Reads at `offset` without moving the sequential position, until `buffer` is full or the file
// ends; `scratch` takes an image's raw sectors (at least one). Sets `failed` on a read error.
std::size_t ReadAt(CdFile& file, std::uint64_t offset, std::span<std::uint8_t> buffer,
                   std::span<std::uint8_t> scratch, bool& failed);

// Copies `length` bytes from `offset` to the current position of `target`, as platform::CopyRange
// does.
platform::CopyResult CopyRange(CdFile& source, std::uint64_t offset, std::uint64_t length,
                               platform::File& target, std::span<std::uint8_t> buffer,
                               platform::CopyMethod method);

// The identity of the open file no output may replace: the file itself, or the image it lies
// on. Throws IoFailure when the system cannot tell it.
platform::FileIdentity Identify(const CdFile& file);

// Closes it: Close throws IoFailure when a folder's file fails to close; TryClose says so.
void Close(CdFile& file);
bool TryClose(CdFile& file);

}  // namespace korvane
