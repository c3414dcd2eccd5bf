// Image frames: every image block holds one complete JPEG image, written undecoded to a numbered
// file beside the movie (expander/output_names.h), on this thread or handed to the frame writers
// (expander/frame_queue.h).
#pragma once

#include "expander/block_header.h"
#include "expander/movie_state.h"

namespace morlap {

// Writes the payload of an image block to the next frame file and counts it. When the file
// cannot be created, prints the error line and drops the payload; the number is kept for the
// next image. A failed write or close throws platform::IoFailure.
void WriteImageBlock(MovieState& state, const BlockHeader& header);

}  // namespace morlap
