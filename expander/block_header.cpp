// Reading block headers.
#include "expander/block_header.h"

namespace morlap {

BlockHeader ParseBlockHeader(std::span<const std::uint8_t, kBlockHeaderBytes> bytes) {
  BlockHeader header;
  header.kind = bytes[0];
  header.id_high = bytes[1];
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  header.size = static_cast<std::uint32_t>(bytes[2]) | static_cast<std::uint32_t>(bytes[3]) << 8 |
                static_cast<std::uint32_t>(bytes[4]) << 16 |
                static_cast<std::uint32_t>(bytes[5]) << 24;
  header.argument = static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8);
  return header;
}

bool HasStartBlock(platform::File& movie_file) {
  std::array<std::uint8_t, kBlockHeaderBytes> bytes{};
  // The count is tested first, so a file shorter than a header is refused whatever its bytes are.
  return platform::Read(movie_file, bytes) == bytes.size() && bytes[0] == kStartBlock &&
         bytes[1] == kWellFormedIdHigh;
}

}  // namespace morlap
