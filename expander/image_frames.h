// Image frames: every image block holds one complete JPEG image, written undecoded to a numbered
// file beside the movie. Also the naming rule all of a movie's outputs share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "expander/block_stream.h"
#include "expander/movie_state.h"

namespace morlap {

// The absolute form of the movie's path without its extension: up to the last "." that has no
// separator after it, or all of it when there is no such ".". Throws platform::IoFailure when
// the current directory cannot be found for a relative path.
BaseName MakeBaseName(std::string_view path);

// The decimal form of `number` with "0" put in front while it is shorter than `width`.
std::string ZeroPad(std::uint64_t number, std::size_t width);

// BaseName + "#" + at least four digits of the frame number + ".jpg".
std::string FrameFileName(const BaseName& base_name, FrameCounter number);

// Writes the payload of an image block to the next frame file and counts it. When the file
// cannot be created, prints the error line and drops the payload; the number is kept for the
// next image. A failed write or close throws platform::IoFailure.
void WriteImageBlock(MovieState& state, const BlockHeader& header);

}  // namespace morlap
