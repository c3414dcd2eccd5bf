// EBML element encoding.
#include "muxer/ebml.h"

#include <bit>

namespace morlap_mkv {
namespace {

// Builds elements by appending to a byte buffer: an ID, then a size, then the body. A nested
// element is built from the inside out, its body in a buffer of its own that AppendMaster then
// wraps, because the size stands before the body and must be known first. FixedSize, FixedUnsigned
// and FloatBytes return bare bytes without an ID, which suits writing over a field of the same
// length.
void AppendBigEndian(Bytes& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i > 0; --i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1)) & 0xFF));
  }
}

// Zero still takes one byte, and 0x100 takes two. The limit of 8 also keeps the shift below 64
// bits, where it would be undefined.
std::size_t UnsignedWidth(std::uint64_t value) {
  std::size_t width = 1;
  while (width < 8 && value >> (8 * width) != 0) ++width;
  return width;
}

}  // namespace

std::array<std::uint8_t, kFixedSizeBytes> FixedSize(std::uint64_t value) {
  std::array<std::uint8_t, kFixedSizeBytes> bytes{};
  bytes[0] = 0x01;
  for (std::size_t i = 1; i < kFixedSizeBytes; ++i) {
    // The shift runs from 48 bits for byte 1 down to 0 for byte 7, so 56 bits of the value are
    // stored.
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (kFixedSizeBytes - 1 - i)) & 0xFF);
  }
  return bytes;
}

Bytes FixedUnsigned(std::uint64_t value, std::size_t width) {
  Bytes bytes;
  AppendBigEndian(bytes, value, width);
  return bytes;
}

std::array<std::uint8_t, 8> FloatBytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  return bytes;
}

void AppendId(Bytes& out, std::uint32_t id) { AppendBigEndian(out, id, UnsignedWidth(id)); }

// A length of n bytes carries 7n bits of value; the value of all ones is reserved.
void AppendSize(Bytes& out, std::uint64_t size) {
  // Size 126 fits one byte, 0xFE; 127 would be all ones there, so it takes two, 0x40 0x7F.
  std::size_t length = 1;
  while (length < 8 && size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  const std::uint64_t marker = std::uint64_t{1} << (7 * length);
  AppendBigEndian(out, marker | size, length);
}

void AppendUnsigned(Bytes& out, std::uint32_t id, std::uint64_t value) {
  AppendFixedUnsigned(out, id, value, UnsignedWidth(value));
}

void AppendFixedUnsigned(Bytes& out, std::uint32_t id, std::uint64_t value, std::size_t width) {
  AppendId(out, id);
  AppendSize(out, width);
  AppendBigEndian(out, value, width);
}

void AppendFloat(Bytes& out, std::uint32_t id, double value) {
  AppendId(out, id);
  AppendSize(out, 8);
  const std::array<std::uint8_t, 8> bytes = FloatBytes(value);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendString(Bytes& out, std::uint32_t id, std::string_view text) {
  AppendId(out, id);
  AppendSize(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void AppendBinary(Bytes& out, std::uint32_t id, const Bytes& body) { AppendMaster(out, id, body); }

void AppendMaster(Bytes& out, std::uint32_t id, const Bytes& body) {
  AppendId(out, id);
  AppendSize(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace morlap_mkv
