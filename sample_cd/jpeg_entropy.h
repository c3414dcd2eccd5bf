// Huffman entropy coding for the baseline JPEG writer: code tables built from code-length
// counts, a bit writer with 0xFF byte stuffing, and the run-length coding of one 8x8 block.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sample_cd {

struct HuffmanTable {
  std::array<std::uint16_t, 256> codes{};
  std::array<std::uint8_t, 256> lengths{};
};

// bits[i] is the number of codes of length i + 1; values lists the symbols in code order.
HuffmanTable BuildHuffmanTable(std::span<const std::uint8_t, 16> bits,
                               std::span<const std::uint8_t> values);

struct BitWriter {
  std::vector<std::uint8_t> bytes;
  unsigned pending = 0;
  int pending_bits = 0;
};

// Writes the low `count` bits of `bits`, most significant first.
void PutBits(BitWriter& writer, std::uint32_t bits, int count);

// Pads the last byte with one bits, as the format asks before a marker.
void FlushBits(BitWriter& writer);

// The state of one colour component during the scan: its tables and the last DC value, since
// DC coefficients are coded as differences from the previous block of the same component.
struct ComponentCoder {
  const HuffmanTable* dc;
  const HuffmanTable* ac;
  int previous_dc = 0;
};

// Codes one block of quantised coefficients given in zig-zag order.
void EncodeBlock(BitWriter& writer, const std::array<int, 64>& coefficients, ComponentCoder& coder);

}  // namespace sample_cd
