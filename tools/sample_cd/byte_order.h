// Helpers that append and read integers byte by byte, so that the files we write have the
// same layout on every host regardless of its own byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sample_cd {

inline void AppendU8(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

inline void AppendU16Le(std::vector<std::uint8_t>& out, unsigned value) {
  AppendU8(out, value);
  AppendU8(out, value >> 8);
}

inline void AppendU32Le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  AppendU16Le(out, value & 0xFFFFu);
  AppendU16Le(out, value >> 16);
}

inline void AppendU16Be(std::vector<std::uint8_t>& out, unsigned value) {
  AppendU8(out, value >> 8);
  AppendU8(out, value);
}

inline void AppendU32Be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  AppendU16Be(out, value >> 16);
  AppendU16Be(out, value & 0xFFFFu);
}

inline void AppendText(std::vector<std::uint8_t>& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

inline void AppendBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline std::uint16_t ReadU16Le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

inline std::uint32_t ReadU32Le(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(ReadU16Le(bytes, at)) |
         (static_cast<std::uint32_t>(ReadU16Le(bytes, at + 2)) << 16);
}

}  // namespace sample_cd
