// Laying out the synthetic movies block by block.
#include "bench/movie_plan.h"

#include <stdexcept>

#include "bench/options.h"

namespace bench {
namespace {

constexpr std::uint8_t kStart = testkit::kStartKind;
constexpr std::uint8_t kImage = kImageKind;
constexpr std::uint8_t kHeaderOnly = testkit::kHeaderOnlyKind;
constexpr std::uint8_t kInfo = 0x11;    // skipped by the expander
constexpr std::uint8_t kTable = 0x28;   // skipped
constexpr std::uint8_t kMarker = 0x02;  // skipped
constexpr std::uint8_t kUnknown = 0x45;
constexpr std::uint64_t kHeaderBytes = testkit::kBlockHeaderSize;
constexpr std::uint64_t kClaimPresent = kMiB;

struct Movie {
  std::vector<PlannedBlock> blocks;
  // Size of the file so far, headers included; the long movies grow until it reaches the size
  // asked for.
  std::uint64_t bytes = 0;
};

void Add(Movie& movie, PlannedBlock block) {
  // A claimed size of 0 means "as many as are present", so callers give a size only where the
  // header is to differ from the payload. Header-only blocks keep the 0.
  if (block.claimed == 0 && block.kind != kHeaderOnly) {
    block.claimed = static_cast<std::uint32_t>(block.present);
  }
  // Counts the bytes written, not the bytes claimed.
  movie.bytes += kHeaderBytes + block.present;
  movie.blocks.push_back(block);
}

// `number` may grow without end; it wraps around the pool, which must not be empty.
void AddPicture(Movie& movie, const MoviePools& pools, std::size_t number) {
  const std::size_t index = number % pools.jpegs.size();
  Add(movie, {kImage, 0, 0, pools.jpegs[index].size(), Source::kJpeg, index});
}

void AddSound(Movie& movie, const MoviePools& pools, bool stereo, std::size_t number) {
  const auto& pool = stereo ? pools.stereo : pools.mono;
  const std::size_t index = number % pool.size();
  // Argument and payload come from the same pool entry: the argument seeds the predictors that the
  // payload was encoded against.
  Add(movie, {stereo ? kStereoKind : kMonoKind, pool[index].argument, 0, pool[index].payload.size(),
              stereo ? Source::kStereo : Source::kMono, index});
}

// The seed doubles as the block's argument, cut to 16 bits there but kept whole in `index`.
void AddRandom(Movie& movie, std::uint8_t kind, std::uint64_t present, std::size_t seed) {
  Add(movie, {kind, static_cast<std::uint16_t>(seed), 0, present, Source::kRandom, seed});
}

// With 8-byte headers this comes to 8 + 16 + 20 = 44 bytes.
Movie Opening() {
  Movie movie;
  Add(movie, {kStart, 0, 0, 0, Source::kNone, 0});
  AddRandom(movie, kInfo, 8, 1);
  AddRandom(movie, kTable, 12, 2);
  return movie;
}

Movie ImageHeavy(std::uint64_t bytes, const MoviePools& pools) {
  Movie movie = Opening();
  // The size is checked only before a frame, so the movie ends at or somewhat above `bytes`, with
  // its last frame whole.
  for (std::size_t frame = 0; movie.bytes < bytes; ++frame) {
    // Halving the frame number steps through each pool one by one: frames 0, 1, 2, 3 take mono 0,
    // stereo 0, mono 1, stereo 1.
    AddSound(movie, pools, frame % 2 == 1, frame / 2);
    AddPicture(movie, pools, frame);
    if (frame % 25 == 0) Add(movie, {kHeaderOnly, 0, 0, 0, Source::kNone, 0});
    // Frames 50, 150, 250 and so on; these get a header-only block as well, since 50 is also a
    // multiple of 25.
    if (frame % 100 == 50) AddRandom(movie, kMarker, 4, frame);
  }
  return movie;
}

Movie SoundHeavy(std::uint64_t bytes, const MoviePools& pools) {
  Movie movie = Opening();
  for (std::size_t second = 0; movie.bytes < bytes; ++second) {
    AddSound(movie, pools, true, second);
    AddPicture(movie, pools, second);
    AddSound(movie, pools, false, second);
    // Seconds 5, 15, 25 and so on.
    if (second % 10 == 5) AddRandom(movie, kMarker, 4, second);
  }
  return movie;
}

Movie Big(std::uint64_t bytes) {
  Movie movie = Opening();
  // Half, a quarter and a quarter: 100 MiB gives payloads of 50, 25 and 25 MiB, with the headers
  // and the opening on top. The picture is random bytes, not a JPEG.
  AddRandom(movie, kImage, bytes / 2, 3);
  AddRandom(movie, kStereoKind, bytes / 4, 4);
  AddRandom(movie, kMonoKind, bytes / 4, 5);
  return movie;
}

// The last block claims `claim` bytes; only 1 MiB of them follow, and the file ends.
Movie Claim(const std::string& kind, std::uint32_t claim, const MoviePools& pools) {
  Movie movie = Opening();
  const std::uint8_t last = kind == "claim-image"   ? kImage
                            : kind == "claim-sound" ? kStereoKind
                                                    : kUnknown;
  // A block whose claim holds goes first, so the movie has some output before the one that is cut
  // short.
  if (last == kStereoKind) {
    AddSound(movie, pools, true, 0);
  } else {
    AddPicture(movie, pools, 0);
  }
  // Add leaves the nonzero claim alone. As a stereo argument, 0x8080 starts both predictors at 0.
  Add(movie, {last, 0x8080, claim, kClaimPresent, Source::kRandom, 6});
  return movie;
}

}  // namespace

std::vector<PlannedBlock> PlanMovie(const MovieRequest& request, const MoviePools& pools) {
  if (request.kind == "image-heavy") return ImageHeavy(request.bytes, pools).blocks;
  if (request.kind == "sound-heavy") return SoundHeavy(request.bytes, pools).blocks;
  if (request.kind == "big") return Big(request.bytes).blocks;
  if (request.kind == "claim-image" || request.kind == "claim-sound" ||
      request.kind == "claim-skip") {
    // A smaller claim would end inside the 1 MiB written, and the rest would be read as further
    // blocks. A claim of exactly 1 MiB passes.
    if (request.claim_bytes < kClaimPresent) throw std::invalid_argument("claim below 1 MiB");
    return Claim(request.kind, request.claim_bytes, pools).blocks;
  }
  throw std::invalid_argument("unknown movie kind " + request.kind);
}

std::size_t SamplesPerBlock(const std::string& kind) {
  // One second at 22050 samples per second, or a tenth of one for every other kind.
  return kind == "sound-heavy" ? 22050 : 2205;
}

}  // namespace bench
