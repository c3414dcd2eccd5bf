// Frames put through the muxer's writer in pieces.
#include "tests/muxer/writer_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "muxer/mkv_writer.h"
#include "platform/write_behind.h"

namespace mkv_test {

void WritePiecesAcrossTheBuffersEdges(platform::File& out, bool write_behind) {
  morlap_mkv::MkvWriter writer(out, write_behind);
  // A host may be unable to write behind even when asked, so only the other case can be checked.
  if (!write_behind) {
    EXPECT_FALSE(platform::WritesBehind(writer.behind));
  }
  morlap_mkv::StartFile(writer, {true, 64, 48, false, "test"});
  std::vector<std::uint8_t> piece(333331);
  for (std::size_t frame = 0; frame < 40; ++frame) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      // 31 is odd, so 256 successive bytes all differ; `frame` shifts the pattern from one frame
      // to the next.
      piece[i] = static_cast<std::uint8_t>(i * 31 + frame);
    }
    const std::uint64_t time_ms = frame * 400;
    // The size is given up front: the three pieces must add up to 3 * 333331 = 999993 bytes.
    morlap_mkv::BeginBlock(writer, morlap_mkv::kVideoTrack, time_ms, time_ms, 3 * piece.size());
    for (int part = 0; part < 3; ++part) morlap_mkv::WritePayload(writer, piece);
  }
  // The last frame starts at 39 * 400 = 15600 ms and gets 400 ms like the others.
  morlap_mkv::FinishFile(writer, 16000);
}

}  // namespace mkv_test
