// EBML, the binary markup Matroska is written in: every element is an ID, a size and a body. IDs
// keep their length marker in their leading bits (1 to 4 bytes); a size is a variable-length
// integer whose first byte's leading zeros plus one give its length, the marker bit then the
// value, big-endian. Unsigned integers and floats are big-endian too. Small elements are built in
// memory here; muxer/mkv_writer.h writes them and the large payloads to the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morlap_mkv {

using Bytes = std::vector<std::uint8_t>;

// A size in the fixed 8-byte form (0x01 then 7 bytes), whatever its value, so that it can be
// written before the value is known and filled in at its place afterwards.
constexpr std::size_t kFixedSizeBytes = 8;
std::array<std::uint8_t, kFixedSizeBytes> FixedSize(std::uint64_t value);
// The largest size a variable-length integer of 8 bytes can state (all ones means "unknown").
constexpr std::uint64_t kLargestSize = (std::uint64_t{1} << 56) - 2;

// An unsigned integer in `width` bytes, big-endian, for fields filled in afterwards.
Bytes FixedUnsigned(std::uint64_t value, std::size_t width);
// A float in the 8-byte IEEE 754 form, big-endian.
std::array<std::uint8_t, 8> FloatBytes(double value);

// The element ID as it is stored: its own length marker is part of the number.
void AppendId(Bytes& out, std::uint32_t id);
// A size in the fewest bytes that hold it.
void AppendSize(Bytes& out, std::uint64_t size);

// Whole elements: an ID, the size of the body, the body.
void AppendUnsigned(Bytes& out, std::uint32_t id, std::uint64_t value);  // fewest bytes, >= 1
void AppendFixedUnsigned(Bytes& out, std::uint32_t id, std::uint64_t value, std::size_t width);
void AppendFloat(Bytes& out, std::uint32_t id, double value);
void AppendString(Bytes& out, std::uint32_t id, std::string_view text);
void AppendBinary(Bytes& out, std::uint32_t id, const Bytes& body);
void AppendMaster(Bytes& out, std::uint32_t id, const Bytes& body);

}  // namespace morlap_mkv
