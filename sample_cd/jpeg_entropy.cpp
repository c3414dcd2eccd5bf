// Huffman coding of quantised DCT blocks. Each value is sent as a Huffman-coded category (its
// bit length) followed by that many raw bits; negative values are sent as value + 2^cat - 1.
// AC coefficients are run-length coded: 0xF0 stands for sixteen zeros, 0x00 ends the block.
#include "sample_cd/jpeg_entropy.h"

#include <cstddef>

namespace sample_cd {
namespace {

constexpr int kZeroRun16 = 0xF0;
constexpr int kEndOfBlock = 0x00;

void EmitByte(BitWriter& writer, unsigned byte) {
  writer.bytes.push_back(static_cast<std::uint8_t>(byte));
  // A 0xFF in the coded data would read as a marker, so it is followed by a zero byte.
  if (byte == 0xFF) writer.bytes.push_back(0x00);
}

void PutSymbol(BitWriter& writer, const HuffmanTable& table, int symbol) {
  const auto index = static_cast<std::size_t>(symbol);
  PutBits(writer, table.codes[index], table.lengths[index]);
}

int Category(int value) {
  unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  int category = 0;
  for (; magnitude != 0; magnitude >>= 1) ++category;
  return category;
}

void PutValue(BitWriter& writer, int value, int category) {
  const int bits = value >= 0 ? value : value + (1 << category) - 1;
  PutBits(writer, static_cast<std::uint32_t>(bits), category);
}

}  // namespace

HuffmanTable BuildHuffmanTable(std::span<const std::uint8_t, 16> bits,
                               std::span<const std::uint8_t> values) {
  HuffmanTable table;
  unsigned code = 0;
  std::size_t next = 0;
  for (std::size_t length = 1; length <= bits.size(); ++length) {
    for (unsigned i = 0; i < bits[length - 1]; ++i, ++next, ++code) {
      table.codes[values[next]] = static_cast<std::uint16_t>(code);
      table.lengths[values[next]] = static_cast<std::uint8_t>(length);
    }
    code <<= 1;
  }
  return table;
}

void PutBits(BitWriter& writer, std::uint32_t bits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    writer.pending = (writer.pending << 1) | ((bits >> i) & 1u);
    if (++writer.pending_bits == 8) {
      EmitByte(writer, writer.pending);
      writer.pending = 0;
      writer.pending_bits = 0;
    }
  }
}

void FlushBits(BitWriter& writer) {
  while (writer.pending_bits != 0) PutBits(writer, 1, 1);
}

void EncodeBlock(BitWriter& writer, const std::array<int, 64>& coefficients,
                 ComponentCoder& coder) {
  const int difference = coefficients[0] - coder.previous_dc;
  coder.previous_dc = coefficients[0];
  const int dc_category = Category(difference);
  PutSymbol(writer, *coder.dc, dc_category);
  PutValue(writer, difference, dc_category);
  int run = 0;
  for (std::size_t k = 1; k < coefficients.size(); ++k) {
    if (coefficients[k] == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) PutSymbol(writer, *coder.ac, kZeroRun16);
    const int category = Category(coefficients[k]);
    PutSymbol(writer, *coder.ac, (run << 4) | category);
    PutValue(writer, coefficients[k], category);
    run = 0;
  }
  if (run > 0) PutSymbol(writer, *coder.ac, kEndOfBlock);
}

}  // namespace sample_cd
