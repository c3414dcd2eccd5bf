// Writers of the on-disk records both programs read, built field by field from their layouts so
// that a fixture never borrows a reader's idea of the bytes:
//   index line        "NAME NUMBER\n": an archive's file name and the number records use for it
//   directory record  32 bytes: a word nobody reads, the file's offset and length inside its
//                     archive, the archive number (16 bits) and an 18-byte name padded with NULs
//   block header      8 bytes in front of every movie block: the 16-bit ID (the kind in its low
//                     byte, 0x10 above it), the payload size (32 bits) and a 16-bit argument
//   WAV header        44 bytes: RIFF and a PCM format chunk for 16-bit stereo at 22050 samples per
//                     second, whose two size fields hold the file size less 8 and less 44
// All integers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "testkit/byte_order.h"

namespace testkit {

inline constexpr std::size_t kDirectoryRecordSize = 32;
inline constexpr std::size_t kDirectoryNameSize = 18;
inline constexpr std::size_t kBlockHeaderSize = 8;
inline constexpr std::size_t kWavHeaderSize = 44;

// The movie block kinds, and the high byte every block ID carries.
inline constexpr std::uint8_t kStartKind = 0x84;
inline constexpr std::uint8_t kImageKind = 0x12;
inline constexpr std::uint8_t kMonoKind = 0x20;
inline constexpr std::uint8_t kStereoKind = 0x21;
inline constexpr std::uint8_t kHeaderOnlyKind = 0x30;
inline constexpr std::uint8_t kBlockIdHigh = 0x10;

// The ID of a well-formed block of `kind`.
constexpr std::uint16_t BlockId(std::uint8_t kind) {
  return static_cast<std::uint16_t>(kBlockIdHigh << 8 | kind);
}

std::string IndexLine(std::string_view name, int number);

struct DirectoryRecord {
  std::uint32_t id = 0;  // never read by the programs
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint16_t archive = 0;
  std::string_view name;  // cut to, or padded with NULs to, the 18 bytes of its field
};

void AppendDirectoryRecord(Bytes& out, const DirectoryRecord& record);

void AppendBlockHeader(Bytes& out, std::uint16_t id, std::uint32_t size, std::uint16_t argument);

// The header of a WAV file holding `sample_bytes` bytes of samples; sizes past 32 bits wrap, as
// the fields do.
std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint64_t sample_bytes);

}  // namespace testkit
