// Image frames: every image block holds one complete JPEG image, written undecoded to a numbered
// file beside the movie (expander/output_names.h): ahead, from the arena, or streamed at the
// front when the payload is larger than the arena takes.
#pragma once

#include "expander/block_header.h"
#include "expander/movie_state.h"
#include "ordered/ordered_run.h"

namespace morlap {

// Prepares an image block whose header was read: names the frame, counts it, and reads the
// payload for the ahead part; a payload too large for the arena is written here at the front. A
// failed write or close throws platform::IoFailure.
ordered::Next PrepareImageBlock(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header,
                                ordered::Turn turn);

// At the front again, after the ahead part found the frame's name taken by other bytes: the
// file there is replaced, unless it is the movie, its line's start first.
ordered::Next ReplaceFrame(MovieExpansion& expansion, BlockJob& job);

// The ahead part: creates the frame file (new only) and writes it; where the name is taken, only
// reads what stands there, and a file that already holds the frame's bytes is left as it is.
// A failed write or close throws platform::IoFailure.
ordered::Ahead WriteFrame(BlockJob& job, WriterScratch& scratch);

}  // namespace morlap
