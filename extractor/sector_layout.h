// How an image file holds the 2048-byte sectors of a CD's data track: the sizes a sector has in
// such a file and where its data lies in it. Both the containers (what turns a file into
// sectors) and the volume reader (descriptors, folders, names) use these; neither needs the
// other for them.
#pragma once

#include <cstdint>

namespace korvane {

// The sizes a sector has in an image file: the 2048 bytes of data alone, a Mode 2 sector without
// its sync pattern and header (8 bytes of subheader, then the data), a whole raw sector, and one
// with its 96 bytes of subchannel after it.
constexpr std::uint32_t kDataSector = 2048;
constexpr std::uint32_t kMode2Sector = 2336;
constexpr std::uint32_t kRawSector = 2352;
constexpr std::uint32_t kRawSectorWithSubchannel = 2448;

// How the 2048 bytes of one logical sector lie in the image file.
struct SectorLayout {
  std::uint32_t sector_bytes = kDataSector;  // 2048, 2336, 2352 or 2448
  std::uint32_t data_offset = 0;  // 0, 8 (Mode 2 Form 1 of 2336), 16 (Mode 1) or 24 (Form 1)
  std::uint64_t start = 0;        // where logical sector 0 begins
};

}  // namespace korvane
