// Draws the pictures of the sample movies: each frame differs from the one before, so that
// extracted frames visibly animate and can be told apart by the number drawn on them.
#pragma once

#include "sample_cd/jpeg_writer.h"

namespace sample_cd {

inline constexpr int kFrameWidth = 160;
inline constexpr int kFrameHeight = 120;

// A colour gradient tinted by `scene`, a bar sweeping left to right, a ball moving the other
// way and `frame` written as block digits in the top-left corner.
RgbImage PaintFrame(int scene, int frame, int frame_count);

}  // namespace sample_cd
