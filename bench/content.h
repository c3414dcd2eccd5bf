// Filler bytes and a fast hash of byte streams. The generators write pseudo-random bytes and
// record the hash of every output the programs must produce; the checker hashes what they did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bench {

// A seeded stream of pseudo-random 64-bit words (the splitmix construction): the same seed
// always gives the same bytes.
struct RandomStream {
  std::uint64_t state = 0;
};

std::uint64_t NextWord(RandomStream& stream);
// Uniform in [0, 1).
double NextUnit(RandomStream& stream);
// Log-uniform in [low, high]: every power of two in the range is about equally likely.
std::uint64_t NextLogUniform(RandomStream& stream, std::uint64_t low, std::uint64_t high);
void FillRandom(RandomStream& stream, std::span<std::uint8_t> bytes);

// A 64-bit hash over four lanes of 8-byte words. The value depends only on the bytes and their
// order, never on how they were cut into pieces.
struct StreamHash {
  static constexpr std::size_t kBlockBytes = 32;
  std::array<std::uint64_t, 4> lanes{};
  std::array<std::uint8_t, kBlockBytes> pending{};
  std::size_t pending_size = 0;
  std::uint64_t length = 0;
};

StreamHash NewStreamHash();
void AddBytes(StreamHash& hash, std::span<const std::uint8_t> bytes);
void AddZeros(StreamHash& hash, std::uint64_t count);
std::uint64_t Digest(const StreamHash& hash);

// 16 lower-case hex digits, and back.
std::string HexDigest(std::uint64_t digest);
std::uint64_t ParseHexDigest(const std::string& text);

}  // namespace bench
