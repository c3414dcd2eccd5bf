// Frame drawing for the sample movies. All arithmetic is integer so the pictures, and hence
// the JPEG bytes, are the same on every run and every host.
#include "sample_cd/frame_painter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace sample_cd {
namespace {

// Channels are int, not bytes, so that sums such as tint.r + across can pass 255 before they are
// halved. SetPixel clamps to 0..255 when it stores them.
struct Rgb {
  int r;
  int g;
  int b;
};

constexpr std::array<Rgb, 4> kSceneTints = {Rgb{40, 60, 200}, Rgb{200, 40, 40}, Rgb{40, 160, 60},
                                            Rgb{160, 60, 200}};
constexpr std::array<Rgb, 4> kBallColours = {Rgb{255, 220, 0}, Rgb{0, 230, 255}, Rgb{255, 80, 200},
                                             Rgb{255, 140, 0}};

// 3x5 digit glyphs, one row per entry, the leftmost pixel in bit 2.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigitGlyphs = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};
constexpr int kGlyphScale = 4;

void SetPixel(RgbImage& image, int x, int y, Rgb colour) {
  // Clipping here lets the shape painters run past the edge without checks of their own.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  // Rows are stored one after another at 3 bytes per pixel: in a picture 160 wide, pixel (2, 1)
  // starts at (160 + 2) * 3 = 486.
  const auto offset = static_cast<std::size_t>(y * image.width + x) * 3;
  image.rgb[offset] = static_cast<std::uint8_t>(std::clamp(colour.r, 0, 255));
  image.rgb[offset + 1] = static_cast<std::uint8_t>(std::clamp(colour.g, 0, 255));
  image.rgb[offset + 2] = static_cast<std::uint8_t>(std::clamp(colour.b, 0, 255));
}

void FillRect(RgbImage& image, int left, int top, int width, int height, Rgb colour) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) SetPixel(image, x, y, colour);
  }
}

void PaintGradient(RgbImage& image, int scene, int frame) {
  // The modulo keeps any scene number inside the table, so scene 4 gets the tint of scene 0.
  const Rgb tint = kSceneTints[static_cast<std::size_t>(scene) % kSceneTints.size()];
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Moves the gradient 4 pixels to the left per frame and wraps it at the edge. Multiplying
      // before dividing keeps the precision: x = 10 in frame 3 gives 22 * 255 / 160 = 35.
      const int across = (x + frame * 4) % image.width * 255 / image.width;
      const int down = y * 255 / image.height;
      SetPixel(image, x, y, Rgb{(tint.r + across) / 2, (tint.g + down) / 2, tint.b * 3 / 4});
    }
  }
}

void PaintBall(RgbImage& image, int scene, int centre_x, int centre_y) {
  constexpr int kRadius = 14;
  const Rgb colour = kBallColours[static_cast<std::size_t>(scene) % kBallColours.size()];
  for (int y = -kRadius; y <= kRadius; ++y) {
    for (int x = -kRadius; x <= kRadius; ++x) {
      // Comparing squares avoids a square root. Points at exactly the radius count, so the ball is
      // 29 pixels across at its middle.
      if (x * x + y * y <= kRadius * kRadius) SetPixel(image, centre_x + x, centre_y + y, colour);
    }
  }
}

// `digit` must be 0 to 9, as it indexes the glyph table unchecked; PaintNumber ensures this with %
// 10 for non-negative numbers.
void PaintDigit(RgbImage& image, int digit, int left, int top) {
  const auto& glyph = kDigitGlyphs[static_cast<std::size_t>(digit)];
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Column 0 tests bit 2 and column 2 tests bit 0, so a row value of 6 (binary 110) fills the
      // left and middle cells.
      if (((glyph[static_cast<std::size_t>(row)] >> (2 - column)) & 1) == 0) continue;
      FillRect(image, left + column * kGlyphScale, top + row * kGlyphScale, kGlyphScale,
               kGlyphScale, Rgb{0, 0, 0});
    }
  }
}

// Shows the last two decimal digits with a leading zero: 7 appears as 07, and so does 107.
void PaintNumber(RgbImage& image, int number) {
  // Three glyph columns and one blank one, 16 pixels in all.
  constexpr int kDigitPitch = 4 * kGlyphScale;
  FillRect(image, 2, 2, 2 * kDigitPitch + 4, 5 * kGlyphScale + 4, Rgb{255, 255, 255});
  PaintDigit(image, number / 10 % 10, 4, 4);
  PaintDigit(image, number % 10, 4 + kDigitPitch, 4);
}

}  // namespace

RgbImage PaintFrame(int scene, int frame, int frame_count) {
  RgbImage image{
      kFrameWidth, kFrameHeight,
      std::vector<std::uint8_t>(static_cast<std::size_t>(kFrameWidth * kFrameHeight) * 3)};
  // Frames count from 0, so dividing by frame_count - 1 brings the last frame exactly to the end
  // of each path. The minimum of 1 avoids a division by zero in a one-frame movie.
  const int last = std::max(1, frame_count - 1);
  // Later shapes cover earlier ones. The gradient sets every pixel and so must come first; the
  // number comes last so that neither bar nor ball can hide it.
  PaintGradient(image, scene, frame);
  // The bar's left edge goes from 0 to 148, which keeps its 12 pixels inside the picture. In frame
  // 5 of 11 it stands at 5 * 148 / 10 = 74.
  FillRect(image, frame * (kFrameWidth - 12) / last, 0, 12, kFrameHeight, Rgb{245, 245, 245});
  const int ball_x = kFrameWidth - 20 - frame * (kFrameWidth - 40) / last;
  // Bounces with a period of 8 frames: the factor runs 0, 1, 2, 3, 4, 3, 2, 1, so the centre moves
  // between y = 70 and y = 102.
  const int ball_y = 70 + (frame % 8 < 4 ? frame % 4 : 4 - frame % 4) * 8;
  PaintBall(image, scene, ball_x, ball_y);
  PaintNumber(image, frame);
  return image;
}

}  // namespace sample_cd
