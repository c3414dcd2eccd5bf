// Frame files: named and read on the main thread, written ahead.
#include "expander/image_frames.h"

#include <algorithm>
#include <variant>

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
  FrameJob& output = std::get<FrameJob>(job.output);
  platform::File frame;
  if (IsMovieToCome(expansion, output.path) ||
      !platform::CreateOrReplace(output.path, frame, expansion.inputs)) {
    output.create_failed = true;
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

// Whether the file open in `frame.file` holds exactly the frame's bytes.
bool HoldsTheFrame(const BlockJob& job, FrameJob& frame, WriterScratch& scratch) {
  std::uint64_t size = 0;
  if (!platform::TrySize(frame.file, size) || size != job.size) return false;
  for (std::size_t done = 0; done < job.size;) {
    const std::size_t piece = std::min(job.size - done, WriterScratch::kCompareBytes);
    bool failed = false;
    const std::span<std::uint8_t> standing =
        scratch.existing.Get(WriterScratch::kCompareBytes).first(piece);
    if (platform::ReadAt(frame.file, done, standing, failed) != piece || failed ||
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
  FrameJob& frame = job.output.emplace<FrameJob>();
  frame.path = FrameFileName(MovieBaseName(expansion), expansion.state.frames);
  ++expansion.state.frames;
  if (room == nullptr) return StreamFrame(expansion, job, header);
  frame.inputs = &expansion.inputs;
  job.bytes = room;
  job.size = ReadMovie(expansion, {room, header.size});
  if (job.size < header.size) job.cut_short = true;
  return Next::kAhead;
}

// A frame that cannot be replaced gives its number to the next image, which blocks after it may
// have taken already: its ahead part fails, so that alongside others the run goes back to it.
Next ReplaceFrame(MovieExpansion& expansion, BlockJob& job) {
  ordered::WriteSaid(expansion.console, job.said);
  FrameJob& frame = std::get<FrameJob>(job.output);
  frame.stage = !IsMovieToCome(expansion, frame.path) &&
                        platform::CreateOrReplace(frame.path, frame.file, expansion.inputs)
                    ? FrameStage::kWrite
                    : FrameStage::kNotCreated;
  return Next::kAhead;
}

Ahead WriteFrame(BlockJob& job, WriterScratch& scratch) {
  FrameJob& frame = std::get<FrameJob>(job.output);
  if (frame.stage == FrameStage::kNotCreated) {
    frame.create_failed = true;
    return Ahead::kFailed;
  }
  if (frame.stage == FrameStage::kCreate) {
    switch (platform::CreateNew(frame.path, frame.file)) {
      case platform::CreateStatus::kCreated:
        frame.created_new = true;
        break;
      case platform::CreateStatus::kNameTaken: {
        // What could not be replaced at the front either (a link, a folder, a file that cannot
        // be opened for writing, the movie) is a frame not created.
        platform::FileIdentity identity;
        if (!platform::OpenExistingForWriting(frame.path, frame.file, identity) ||
            std::find(frame.inputs->begin(), frame.inputs->end(), identity) !=
                frame.inputs->end()) {
          platform::TryClose(frame.file);
          frame.create_failed = true;
          return Ahead::kFailed;
        }
        const bool same = HoldsTheFrame(job, frame, scratch);
        platform::Close(frame.file);
        if (same) return Ahead::kDone;
        frame.stage = FrameStage::kReplace;
        return Ahead::kPrepareAgainAtFront;
      }
      case platform::CreateStatus::kFailed:
        frame.create_failed = true;  // alongside others a failure event: they may have filled it
        return Ahead::kFailed;
    }
  }
  platform::Write(frame.file, {job.bytes, job.size});
  platform::Close(frame.file);
  return Ahead::kDone;
}

}  // namespace morlap
