// The block stream of a movie: after the start block, a flat run of blocks, each a header
// (expander/block_header.h) followed by its payload. Images go to expander/image_frames, sound
// to expander/sound; the rest is passed over. Each block is a job of the ordered run
// (platform/ordered_run.h): its steps stand here, and the mechanism keeps what it shows in block
// order, serially or with workers.
#pragma once

#include <atomic>
#include <span>
#include <string>

#include "expander/movie_state.h"
#include "ordered/ordered_run.h"
#include "platform/console.h"

namespace morlap {

using FrameWriters = ordered::Workers<MovieExpansion>;

// The steps of a block's job.
ordered::Next Prepare(MovieExpansion& expansion, BlockJob& job, ordered::Turn turn);
ordered::Ahead RunAhead(BlockJob& job, WriterScratch& scratch, const std::atomic<bool>& cancel);
void Conclude(MovieExpansion& expansion, BlockJob& job);
void Undo(MovieExpansion& expansion, BlockJob& job, ordered::Undoing undoing);
void Restore(MovieExpansion& expansion, const MovieProgress& state);

// Runs every block from the movie's position on, with `writers` when there are any (null: on
// this thread alone), and finishes the sound file; kStopped after a stop request.
ordered::RunEnd ExpandBlocks(MovieExpansion& expansion, FrameWriters* writers);

// Walks the blocks of the movie open in `movie_file`, whose read position is just past the start
// block, writes its frames and sound beside it and prints the warnings and the summary. Leaves
// the movie open. Unexpected input/output failures escape as platform::IoFailure. With `writers`
// the frame files and the sound are written on those threads; the lines and files are the same
// either way. After a stop request (platform::StopRequested) it ends between two blocks, every
// frame begun written and the sound file finished, without the summary. No output replaces a
// movie among `later_matches` (the names in its folder the run expands after this one).
void ExpandMovie(const std::string& path, MovieFile& movie_file, platform::Console& console,
                 StreamBuffers& buffers, FrameWriters* writers = nullptr,
                 std::span<const std::string> later_matches = {});

}  // namespace morlap
