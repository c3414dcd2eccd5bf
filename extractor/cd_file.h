// A file on the CD, wherever the CD is: a file in a mounted disc's (or a copy's) folders, or a
// file on a disc image, read through the image's one shared handle with positioned reads. The
// walk opens, reads, copies from, identifies and closes it through these few calls and knows no
// more of where its bytes lie.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "extractor/disc_image.h"
#include "platform/file.h"

namespace korvane {

struct CdFile {
  platform::File file;         // in a folder
  DiscImage* image = nullptr;  // on an image: the image, and the file's pieces on it
  DiscFile extents;
  bool open_on_image = false;
  std::uint64_t position = 0;         // of the next sequential read on an image
  std::vector<std::uint8_t> scratch;  // raw sectors of sequential reads on an image
  std::string path;                   // as composed: the name failures give
};

// A file already open in a folder, as a file on the CD.
CdFile InFolder(platform::File file);

// Opens the file at `path`: through the image when there is one (`path` as composed), else in
// the folders (`path` as found there). On an image kNotFound when it holds no such file; in a
// folder what opening it said (kFailed where it exists but cannot be opened, say for want of
// descriptors).
platform::OpenStatus OpenCdFile(DiscImage* image, const std::string& path, CdFile& file);

bool IsOpen(const CdFile& file);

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

// The identity of the file no output may replace: the file itself, or the image it lies on.
// Throws IoFailure when the system cannot tell it.
platform::FileIdentity Identify(const CdFile& file);

// Closes it: Close throws IoFailure when a folder's file fails to close; TryClose says so.
void Close(CdFile& file);
bool TryClose(CdFile& file);

}  // namespace korvane
