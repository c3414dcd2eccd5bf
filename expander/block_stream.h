// The block stream of a movie: after the start block, a flat run of blocks, each a header
// (expander/block_header.h) followed by its payload. Images go to expander/image_frames, sound
// to expander/sound; the rest is passed over.
#pragma once

#include <string>

#include "expander/movie_state.h"
#include "platform/console.h"

namespace morlap {

// Walks the blocks of the movie open in `movie_file`, whose read position is just past the start
// block, writes its frames and sound beside it and prints the warnings and the summary. Leaves
// the movie open. Unexpected input/output failures escape as platform::IoFailure. With `writers`
// the frame files are written on those threads; the lines and files are the same either way.
// After a stop request (platform::StopRequested) it ends between two blocks, every frame begun
// written and the sound file finished, without the summary.
void ExpandMovie(const std::string& path, MovieFile& movie_file, platform::Console& console,
                 FrameWriters* writers = nullptr);

}  // namespace morlap
