// A small baseline JPEG encoder (8-bit, sequential DCT, Huffman coded, YCbCr 4:4:4, JFIF) used
// to make the picture frames of the sample movies.
#pragma once

#include <cstdint>
#include <vector>

namespace sample_cd {

// Pixels in rows from the top, 3 bytes (R, G, B) per pixel.
struct RgbImage {
  int width;
  int height;
  std::vector<std::uint8_t> rgb;
};

// Returns a complete JPEG file, from the SOI marker to the EOI marker. Throws
// std::invalid_argument if the image is empty, larger than 65535 pixels a side, or its pixel
// buffer does not match its size.
std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image);

}  // namespace sample_cd
