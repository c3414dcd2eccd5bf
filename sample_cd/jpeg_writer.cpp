// Baseline JPEG writer: converts RGB to full-resolution YCbCr planes, runs a floating-point
// forward DCT over each 8x8 block, quantises with the example tables scaled to quality 75 and
// Huffman codes the result with the example tables. One interleaved scan, no restart markers.
#include "sample_cd/jpeg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>

#include "sample_cd/jpeg_entropy.h"
#include "sample_cd/jpeg_tables.h"
#include "testkit/byte_order.h"

namespace sample_cd {

using testkit::AppendBytes;
using testkit::AppendText;
using testkit::AppendU16Be;
using testkit::AppendU8;
namespace {

using QuantTable = std::array<std::uint8_t, 64>;
using Block = std::array<double, 64>;

constexpr int kQuality = 75;
constexpr int kComponents = 3;
constexpr unsigned kMarkerSoi = 0xFFD8;
constexpr unsigned kMarkerEoi = 0xFFD9;
constexpr unsigned kMarkerApp0 = 0xFFE0;
constexpr unsigned kMarkerDqt = 0xFFDB;
constexpr unsigned kMarkerSof0 = 0xFFC0;
constexpr unsigned kMarkerDht = 0xFFC4;
constexpr unsigned kMarkerSos = 0xFFDA;

// Quality 50 uses the tables as they are; higher qualities scale them down linearly.
QuantTable ScaleQuant(const QuantTable& base) {
  // At quality 75 the scale is 200 - 150 = 50 percent, so a base step of 16 becomes (16 * 50 + 50)
  // / 100 = 8.
  const int scale = kQuality < 50 ? 5000 / kQuality : 200 - 2 * kQuality;
  QuantTable scaled{};
  for (std::size_t i = 0; i < base.size(); ++i) {
    // Adding 50 rounds to the nearest step. The lower limit of 1 keeps Quantize from dividing by
    // zero, and the upper limit of 255 fits the 8-bit entries that WriteDqt declares.
    scaled[i] = static_cast<std::uint8_t>(std::clamp((base[i] * scale + 50) / 100, 1, 255));
  }
  return scaled;
}

// kBasis[u * 8 + x] = C(u) / 2 * cos((2x + 1) u pi / 16), with C(0) = 1 / sqrt(2).
std::array<double, 64> MakeBasis() {
  std::array<double, 64> basis{};
  for (std::size_t u = 0; u < 8; ++u) {
    // sqrt(2) / 4 equals C(0) / 2. With this factor a flat block of value v transforms to a first
    // coefficient of 8v and zeros elsewhere, apart from rounding.
    const double scale = u == 0 ? std::numbers::sqrt2 / 4.0 : 0.5;
    for (std::size_t x = 0; x < 8; ++x) {
      const double angle = static_cast<double>((2 * x + 1) * u) * std::numbers::pi / 16.0;
      basis[u * 8 + x] = scale * std::cos(angle);
    }
  }
  return basis;
}

// Separable 2-D DCT: first along each row, then along each column.
Block ForwardDct(const Block& samples) {
  // Computed on the first call and reused for every later block.
  static const std::array<double, 64> basis = MakeBasis();
  Block rows{};
  Block result{};
  // Splitting the transform into two passes takes 2 * 512 multiplications per block instead of 64
  // * 64. `rows` holds horizontal frequencies u for each picture row y; the second pass then
  // combines the rows into vertical frequencies v.
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t u = 0; u < 8; ++u) {
      for (std::size_t x = 0; x < 8; ++x) rows[y * 8 + u] += samples[y * 8 + x] * basis[u * 8 + x];
    }
  }
  for (std::size_t v = 0; v < 8; ++v) {
    for (std::size_t u = 0; u < 8; ++u) {
      for (std::size_t y = 0; y < 8; ++y) result[v * 8 + u] += rows[y * 8 + u] * basis[v * 8 + y];
    }
  }
  return result;
}

// Both inputs are in row order, but the result is in zig-zag order, as EncodeBlock expects. Each
// coefficient is divided by its own step and rounded, halves away from zero: -20 with step 8 gives
// -2.5 and becomes -3.
std::array<int, 64> Quantize(const Block& coefficients, const QuantTable& quant) {
  std::array<int, 64> zigzag{};
  for (std::size_t k = 0; k < zigzag.size(); ++k) {
    const std::size_t natural = kZigZag[k];
    zigzag[k] = static_cast<int>(std::lround(coefficients[natural] / quant[natural]));
  }
  return zigzag;
}

// Component 0 is Y, 1 is Cb, 2 is Cr; the result is level-shifted to be centred on zero.
double ConvertPixel(const std::uint8_t* pixel, int component) {
  const double r = pixel[0];
  const double g = pixel[1];
  const double b = pixel[2];
  // Only Y needs the shift by 128. The Cb and Cr weights each add up to zero, so any grey pixel
  // gives 0 there already.
  if (component == 0) return 0.299 * r + 0.587 * g + 0.114 * b - 128.0;
  if (component == 1) return -0.168736 * r - 0.331264 * g + 0.5 * b;
  return 0.5 * r - 0.418688 * g - 0.081312 * b;
}

// Reads one 8x8 block of a component, repeating the last row and column past the image edge.
Block ReadBlock(const RgbImage& image, int block_x, int block_y, int component) {
  Block block{};
  for (int y = 0; y < 8; ++y) {
    // With a height of 20, the third row of blocks covers rows 16 to 23, and rows 20 to 23 read
    // row 19 again. This keeps the read inside the buffer and avoids an artificial hard edge in
    // the block.
    const int row = std::min(block_y * 8 + y, image.height - 1);
    for (int x = 0; x < 8; ++x) {
      const int column = std::min(block_x * 8 + x, image.width - 1);
      const auto offset = static_cast<std::size_t>(row * image.width + column) * 3;
      block[static_cast<std::size_t>(y) * 8 + static_cast<std::size_t>(x)] =
          ConvertPixel(&image.rgb[offset], component);
    }
  }
  return block;
}

void WriteApp0(std::vector<std::uint8_t>& out) {
  AppendU16Be(out, kMarkerApp0);
  // A segment length counts its own two bytes but not the marker: 2 + 5 for the zero-terminated
  // name + 2 + 1 + 2 + 2 + 2 = 16.
  AppendU16Be(out, 16);
  AppendText(out, "JFIF");
  AppendU8(out, 0);
  AppendU16Be(out, 0x0101);  // version 1.01
  AppendU8(out, 0);          // no units: the densities only give the pixel shape
  AppendU16Be(out, 1);
  AppendU16Be(out, 1);
  AppendU16Be(out, 0);  // no thumbnail
}

void WriteDqt(std::vector<std::uint8_t>& out, unsigned table_id, const QuantTable& quant) {
  AppendU16Be(out, kMarkerDqt);
  AppendU16Be(out, 2 + 1 + 64);
  AppendU8(out, table_id);  // 8-bit precision in the high nibble
  // The table is kept in row order but must be stored in zig-zag order, the same order in which
  // Quantize delivers the coefficients.
  for (std::uint8_t natural : kZigZag) AppendU8(out, quant[natural]);
}

void WriteSof0(std::vector<std::uint8_t>& out, const RgbImage& image) {
  AppendU16Be(out, kMarkerSof0);
  // Two length bytes, one for precision, two each for height and width, one for the component
  // count, then three per component: 17 in all.
  AppendU16Be(out, 8 + 3 * kComponents);
  AppendU8(out, 8);
  // The format puts height before width.
  AppendU16Be(out, static_cast<unsigned>(image.height));
  AppendU16Be(out, static_cast<unsigned>(image.width));
  AppendU8(out, kComponents);
  for (unsigned id = 1; id <= kComponents; ++id) {
    AppendU8(out, id);
    AppendU8(out, 0x11);             // no subsampling
    // Y uses table 0, Cb and Cr table 1. This must agree with the ids given to WriteDqt and with
    // the table EncodeScan picks for each component.
    AppendU8(out, id == 1 ? 0 : 1);  // quantisation table
  }
}

void WriteDht(std::vector<std::uint8_t>& out, unsigned class_and_id,
              std::span<const std::uint8_t, 16> bits, std::span<const std::uint8_t> values) {
  AppendU16Be(out, kMarkerDht);
  AppendU16Be(out, static_cast<unsigned>(2 + 1 + 16 + values.size()));
  // The high nibble is 0 for a DC table and 1 for an AC table; the low nibble is the id that
  // WriteSos refers to.
  AppendU8(out, class_and_id);
  AppendBytes(out, bits);
  AppendBytes(out, values);
}

void WriteSos(std::vector<std::uint8_t>& out) {
  AppendU16Be(out, kMarkerSos);
  AppendU16Be(out, 6 + 2 * kComponents);
  AppendU8(out, kComponents);
  for (unsigned id = 1; id <= kComponents; ++id) {
    AppendU8(out, id);
    AppendU8(out, id == 1 ? 0x00 : 0x11);  // DC table in the high nibble, AC in the low
  }
  AppendU8(out, 0);   // first coefficient
  AppendU8(out, 63);  // last coefficient
  AppendU8(out, 0);   // no successive approximation
}

// The order matters to decoders: SOI opens the file, and the tables and frame header must be known
// before the scan header, because coded data follows it directly.
void WriteHeaders(std::vector<std::uint8_t>& out, const RgbImage& image, const QuantTable& luma,
                  const QuantTable& chroma) {
  AppendU16Be(out, kMarkerSoi);
  WriteApp0(out);
  WriteDqt(out, 0, luma);
  WriteDqt(out, 1, chroma);
  WriteSof0(out, image);
  WriteDht(out, 0x00, kDcLuminanceBits, kDcLuminanceValues);
  WriteDht(out, 0x10, kAcLuminanceBits, kAcLuminanceValues);
  WriteDht(out, 0x01, kDcChrominanceBits, kDcChrominanceValues);
  WriteDht(out, 0x11, kAcChrominanceBits, kAcChrominanceValues);
  WriteSos(out);
}

std::vector<std::uint8_t> EncodeScan(const RgbImage& image, const QuantTable& luma,
                                     const QuantTable& chroma) {
  // Built from the same count and value lists that WriteHeaders stores through WriteDht. If the
  // two differed, a decoder would rebuild other codes and misread the scan.
  const HuffmanTable dc_luma = BuildHuffmanTable(kDcLuminanceBits, kDcLuminanceValues);
  const HuffmanTable ac_luma = BuildHuffmanTable(kAcLuminanceBits, kAcLuminanceValues);
  const HuffmanTable dc_chroma = BuildHuffmanTable(kDcChrominanceBits, kDcChrominanceValues);
  const HuffmanTable ac_chroma = BuildHuffmanTable(kAcChrominanceBits, kAcChrominanceValues);
  // Cb and Cr share tables, yet each component needs its own coder, since DC differences are taken
  // within one component. The coders hold pointers to the local tables above, so they must not
  // outlive them.
  std::array<ComponentCoder, kComponents> coders = {ComponentCoder{&dc_luma, &ac_luma},
                                                    ComponentCoder{&dc_chroma, &ac_chroma},
                                                    ComponentCoder{&dc_chroma, &ac_chroma}};
  BitWriter writer;
  // Partly covered blocks at the right and bottom count as whole ones. A 160 x 120 picture gives
  // 20 * 15 = 300 positions, each coded as Y, Cb, Cr in turn, which is the interleaving the scan
  // header announces.
  for (int block_y = 0; block_y * 8 < image.height; ++block_y) {
    for (int block_x = 0; block_x * 8 < image.width; ++block_x) {
      for (int c = 0; c < kComponents; ++c) {
        const Block dct = ForwardDct(ReadBlock(image, block_x, block_y, c));
        const auto index = static_cast<std::size_t>(c);
        EncodeBlock(writer, Quantize(dct, c == 0 ? luma : chroma), coders[index]);
      }
    }
  }
  // Done once, after the last block: blocks do not end on byte boundaries, so padding between them
  // would corrupt the bit stream.
  FlushBits(writer);
  return writer.bytes;
}

void CheckImage(const RgbImage& image) {
  // The frame header stores each side in 16 bits, hence the limit of 65535.
  if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535) {
    throw std::invalid_argument("JPEG image size out of range");
  }
  // Widening each factor before multiplying avoids int overflow, as 65535 * 65535 does not fit in
  // 32 signed bits.
  const auto pixels =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.rgb.size() != pixels * 3) throw std::invalid_argument("RGB buffer size mismatch");
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image) {
  // Must come first, because ReadBlock indexes the pixel buffer without checks of its own.
  CheckImage(image);
  const QuantTable luma = ScaleQuant(kLuminanceQuant);
  const QuantTable chroma = ScaleQuant(kChrominanceQuant);
  std::vector<std::uint8_t> out;
  // Headers and scan receive the same scaled tables, so the decoder multiplies by the very steps
  // used for dividing.
  WriteHeaders(out, image, luma, chroma);
  AppendBytes(out, EncodeScan(image, luma, chroma));
  AppendU16Be(out, kMarkerEoi);
  return out;
}

}  // namespace sample_cd
