// Integers appended and read byte by byte, so that the files the support code writes have the same
// layout on every host whatever its own byte order. Every format of the programs stores its
// fields little-endian; the big-endian forms serve the music files' chunk sizes and the JPEG
// markers of the sample CD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace testkit {

using Bytes = std::vector<std::uint8_t>;

inline void AppendU8(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

inline void AppendU16(Bytes& out, unsigned value) {
  AppendU8(out, value);
  AppendU8(out, value >> 8);
}

inline void AppendU32(Bytes& out, std::uint32_t value) {
  AppendU16(out, value & 0xFFFFu);
  AppendU16(out, value >> 16);
}

inline void AppendU16Be(Bytes& out, unsigned value) {
  AppendU8(out, value >> 8);
  AppendU8(out, value);
}

inline void AppendU32Be(Bytes& out, std::uint32_t value) {
  AppendU16Be(out, value >> 16);
  AppendU16Be(out, value & 0xFFFFu);
}

inline void AppendText(Bytes& out, std::string_view text) {
  for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

inline void AppendBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(ReadU16(bytes, at)) |
         (static_cast<std::uint32_t>(ReadU16(bytes, at + 2)) << 16);
}

// Overwrites the four bytes at `at`, as the size fields of a header written before its length
// was known.
inline void PutU32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace testkit
