// Pseudo-random filler and the lane hash. Words are taken in host byte order: generator and
// checker always run on the same machine.
#include "bench/content.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

// Provides a repeatable random stream, used for sizes and filler, and a hash that takes bytes in
// any number of pieces. A hash starts in NewStreamHash, grows through AddBytes or AddZeros and is
// read by Digest, which leaves it unchanged. Full 32-byte blocks go straight into the lanes;
// between calls `pending` keeps the rest, always less than one block.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

// memcpy because `at` may have any alignment.
std::uint64_t LoadWord(const std::uint8_t* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

void AddBlock(StreamHash& hash, const std::uint8_t* block) {
  for (std::size_t lane = 0; lane < hash.lanes.size(); ++lane) {
    hash.lanes[lane] = Round(hash.lanes[lane], LoadWord(block + 8 * lane));
  }
}

// Each step can be undone (the multipliers are odd), so two different values never merge here.
std::uint64_t Avalanche(std::uint64_t value) {
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  return value ^ (value >> 32);
}

}  // namespace

std::uint64_t NextWord(RandomStream& stream) {
  stream.state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t value = stream.state;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

// The top 53 bits are as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// never 1.
double NextUnit(RandomStream& stream) {
  return static_cast<double>(NextWord(stream) >> 11) * 0x1.0p-53;
}

// Needs 1 <= low <= high. From 4 to 2^20, a unit draw of 0.5 gives about 2^11 = 2048. The clamp
// catches rounding in exp and the cut to an integer.
std::uint64_t NextLogUniform(RandomStream& stream, std::uint64_t low, std::uint64_t high) {
  const double log_low = std::log(static_cast<double>(low));
  const double log_high = std::log(static_cast<double>(high));
  const double value = std::exp(log_low + NextUnit(stream) * (log_high - log_low));
  return std::clamp(static_cast<std::uint64_t>(value), low, high);
}

// A tail uses up a whole word: 11 bytes take two. Filling in pieces therefore matches filling at
// once only if every piece but the last is a multiple of 8 long.
void FillRandom(RandomStream& stream, std::span<std::uint8_t> bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t word = NextWord(stream);
    std::memcpy(bytes.data() + at, &word, sizeof word);
  }
  if (at == bytes.size()) return;
  const std::uint64_t last = NextWord(stream);
  std::memcpy(bytes.data() + at, &last, bytes.size() - at);
}

StreamHash NewStreamHash() {
  StreamHash hash;
  hash.lanes = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  return hash;
}

void AddBytes(StreamHash& hash, std::span<const std::uint8_t> bytes) {
  hash.length += bytes.size();
  // Tops up the unfinished block first. With 10 bytes pending and 40 arriving, 22 complete a block
  // and 18 become the new pending bytes.
  if (hash.pending_size > 0) {
    const std::size_t take = std::min(bytes.size(), StreamHash::kBlockBytes - hash.pending_size);
    std::memcpy(hash.pending.data() + hash.pending_size, bytes.data(), take);
    hash.pending_size += take;
    bytes = bytes.subspan(take);
    // Must return here: the copy at the end writes to the start of `pending` and would overwrite
    // what was gathered.
    if (hash.pending_size < StreamHash::kBlockBytes) return;
    AddBlock(hash, hash.pending.data());
    hash.pending_size = 0;
  }
  for (; bytes.size() >= StreamHash::kBlockBytes; bytes = bytes.subspan(StreamHash::kBlockBytes)) {
    AddBlock(hash, bytes.data());
  }
  std::memcpy(hash.pending.data(), bytes.data(), bytes.size());
  hash.pending_size = bytes.size();
}

void AddZeros(StreamHash& hash, std::uint64_t count) {
  static const std::vector<std::uint8_t> kZeros(std::size_t{1} << 20);
  while (count > 0) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
    AddBytes(hash, std::span(kZeros).first(take));
    count -= take;
  }
}

// Mixes in the length, the lanes, then the pending bytes singly; bytes past pending_size are
// leftovers and are not read.
std::uint64_t Digest(const StreamHash& hash) {
  std::uint64_t value = hash.length * kPrime3;
  for (const std::uint64_t lane : hash.lanes) value = Round(value, lane);
  for (std::size_t i = 0; i < hash.pending_size; ++i) {
    value = std::rotl(value ^ (hash.pending[i] * kPrime1), 11) * kPrime2;
  }
  return Avalanche(value);
}

std::string HexDigest(std::uint64_t digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (std::size_t i = 0; i < text.size(); ++i) text[15 - i] = kDigits[(digest >> (4 * i)) & 0xF];
  return text;
}

// stoull throws when it finds no number; `used` catches characters after the digits.
std::uint64_t ParseHexDigest(const std::string& text) {
  std::size_t used = 0;
  const std::uint64_t digest = std::stoull(text, &used, 16);
  if (used != text.size() || text.size() != 16) throw std::invalid_argument("bad digest " + text);
  return digest;
}

}  // namespace bench
