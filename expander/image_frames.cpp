// Frame files: named and read on the main thread, written ahead.
#include "expander/image_frames.h"

#include <algorithm>

#include "expander/output_names.h"

namespace morlap {
namespace {

using ordered::Ahead;
using ordered::Next;

// Streams a payload larger than the arena into its frame file; every block before it is
// committed. A frame that cannot be created gives its number back at the commit.
Next StreamFrame(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header) {
  // Replacing a file that stands at the name cannot be undone: the lines before it go first.
  ordered::WriteSaid(expansion.console, job.said);
  platform::File frame;
  if (IsMovieToCome(expansion, job.path) ||
      !platform::CreateOrReplace(job.path, frame, expansion.inputs)) {
    job.create_failed = true;
    DropPayload(expansion, job, header.size);
    return Next::kCommit;
  }
  // A payload cut short by the end of the movie is written as far as it goes, and counts.
  for (std::uint32_t remaining = header.size; remaining > 0;) {
    const std::span<const std::uint8_t> piece = NextPayloadPiece(expansion, job, remaining);
    if (!piece.empty()) platform::Write(frame, piece);
  }
  platform::Close(frame);
  return Next::kCommit;
}

// Whether the file open in `job.frame` holds exactly the frame's bytes.
bool HoldsTheFrame(BlockJob& job, WriterScratch& scratch) {
  std::uint64_t size = 0;
  if (!platform::TrySize(job.frame, size) || size != job.size) return false;
  for (std::size_t done = 0; done < job.size;) {
    const std::size_t piece = std::min(job.size - done, WriterScratch::kCompareBytes);
    bool failed = false;
    const std::span<std::uint8_t> standing =
        scratch.existing.Get(WriterScratch::kCompareBytes).first(piece);
    if (platform::ReadAt(job.frame, done, standing, failed) != piece || failed ||
        !std::equal(standing.begin(), standing.end(), job.bytes + done)) {
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace

Next PrepareImageBlock(MovieExpansion& expansion, BlockJob& job, const BlockHeader& header,
                       ordered::Turn turn) {
  if (header.size > kLargestQueuedPayload && turn == ordered::Turn::kAhead)
    return Next::kReadAgainAtFront;
  std::uint8_t* room = nullptr;
  if (header.size <= kLargestQueuedPayload) {
    room = ArenaRoom(expansion, header.size, turn);
    if (room == nullptr) return Next::kReadAgainAtFront;
  }
  job.path = FrameFileName(MovieBaseName(expansion), expansion.state.frames);
  ++expansion.state.frames;
  if (room == nullptr) return StreamFrame(expansion, job, header);
  job.output = BlockOutput::kFrame;
  job.inputs = &expansion.inputs;
  job.bytes = room;
  job.size = ReadMovie(expansion, {room, header.size});
  if (job.size < header.size) job.cut_short = true;
  return Next::kAhead;
}

// A frame that cannot be replaced gives its number to the next image, which blocks after it may
// have taken already: its ahead part fails, so that alongside others the run goes back to it.
Next ReplaceFrame(MovieExpansion& expansion, BlockJob& job) {
  ordered::WriteSaid(expansion.console, job.said);
  job.stage = !IsMovieToCome(expansion, job.path) &&
                      platform::CreateOrReplace(job.path, job.frame, expansion.inputs)
                  ? FrameStage::kWrite
                  : FrameStage::kNotCreated;
  return Next::kAhead;
}

Ahead WriteFrame(BlockJob& job, WriterScratch& scratch) {
  if (job.stage == FrameStage::kNotCreated) {
    job.create_failed = true;
    return Ahead::kFailed;
  }
  if (job.stage == FrameStage::kCreate) {
    switch (platform::CreateNew(job.path, job.frame)) {
      case platform::CreateStatus::kCreated:
        job.created_new = true;
        break;
      case platform::CreateStatus::kNameTaken: {
        // What could not be replaced at the front either (a link, a folder, a file that cannot
        // be opened for writing, the movie) is a frame not created.
        platform::FileIdentity identity;
        if (!platform::OpenExistingForWriting(job.path, job.frame, identity) ||
            std::find(job.inputs->begin(), job.inputs->end(), identity) != job.inputs->end()) {
          platform::TryClose(job.frame);
          job.create_failed = true;
          return Ahead::kFailed;
        }
        const bool same = HoldsTheFrame(job, scratch);
        platform::Close(job.frame);
        if (same) return Ahead::kDone;
        job.stage = FrameStage::kReplace;
        return Ahead::kPrepareAgainAtFront;
      }
      case platform::CreateStatus::kFailed:
        job.create_failed = true;  // alongside others a failure event: they may have filled it
        return Ahead::kFailed;
    }
  }
  platform::Write(job.frame, {job.bytes, job.size});
  platform::Close(job.frame);
  return Ahead::kDone;
}

}  // namespace morlap
