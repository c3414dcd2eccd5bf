// Checks the JPEG writer's framing: markers, frame header and byte stuffing.
#include "sample_cd/jpeg_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sample_cd/frame_painter.h"

namespace sample_cd {
namespace {

std::size_t FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  }
  return jpeg.size();
}

TEST(JpegWriter, FileIsFramedBySoiAndEoiWithJfifHeader) {
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(PaintFrame(0, 3, 10));
  ASSERT_GT(jpeg.size(), 600u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[2], 0xFF);
  EXPECT_EQ(jpeg[3], 0xE0);
  EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 10), "JFIF");
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
}

TEST(JpegWriter, FrameHeaderCarriesSize) {
  const RgbImage image{24, 16, std::vector<std::uint8_t>(24 * 16 * 3, 200)};
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(image);
  const std::size_t sof = FindMarker(jpeg, 0xC0);
  ASSERT_LT(sof + 10, jpeg.size());
  EXPECT_EQ(jpeg[sof + 5] << 8 | jpeg[sof + 6], 16);  // height
  EXPECT_EQ(jpeg[sof + 7] << 8 | jpeg[sof + 8], 24);  // width
  EXPECT_EQ(jpeg[sof + 9], 3);                        // components
}

// Inside the entropy-coded data every 0xFF must be followed by a stuffed zero byte.
TEST(JpegWriter, ScanDataIsByteStuffed) {
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(PaintFrame(1, 7, 20));
  const std::size_t sos = FindMarker(jpeg, 0xDA);
  ASSERT_LT(sos, jpeg.size());
  const std::size_t data = sos + 2 + static_cast<std::size_t>(jpeg[sos + 2] << 8 | jpeg[sos + 3]);
  for (std::size_t i = data; i + 2 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF) {
      EXPECT_EQ(jpeg[i + 1], 0x00) << "at " << i;
    }
  }
}

TEST(JpegWriter, FramesDifferAndEncodingIsRepeatable) {
  EXPECT_NE(EncodeJpeg(PaintFrame(0, 1, 8)), EncodeJpeg(PaintFrame(0, 2, 8)));
  EXPECT_EQ(EncodeJpeg(PaintFrame(2, 5, 8)), EncodeJpeg(PaintFrame(2, 5, 8)));
}

TEST(JpegWriter, RejectsInconsistentImages) {
  EXPECT_THROW(EncodeJpeg(RgbImage{0, 8, {}}), std::invalid_argument);
  EXPECT_THROW(EncodeJpeg(RgbImage{8, 8, std::vector<std::uint8_t>(10)}), std::invalid_argument);
}

}  // namespace
}  // namespace sample_cd
