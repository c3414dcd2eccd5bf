// bench_make_movie: writes one synthetic movie <dir>/<NAME.EXT> and <dir>/<NAME>.manifest, the
// frames and the sound file the expander must write beside it, each with its size and hash.
//
//   bench_make_movie <dir> <NAME.EXT> <kind> [--mib=320] [--claim-bytes=2000000000]
// The kinds are described in movie_plan.h.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "bench/content.h"
#include "bench/manifest.h"
#include "bench/movie_plan.h"
#include "bench/options.h"
#include "platform/file.h"
#include "testkit/records.h"
#include "testkit/square_law.h"

namespace bench {
namespace {

using testkit::DecodeInto;
using testkit::kWavHeaderSize;
using testkit::SampleBytes;
using testkit::SoundModel;
using testkit::StartSound;
using testkit::WavHeader;

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;  // even: no stereo pair is cut

// What the expander's outputs must hold, gathered while the movie is written.
struct Expected {
  // The movie's file name without its extension; every output name starts with it.
  std::string base;
  std::vector<ManifestEntry> frames;
  // Runs on across all sound blocks, whereas each frame has a hash of its own.
  StreamHash wav = NewStreamHash();
  std::uint64_t wav_bytes = 0;  // 0 when the movie has no sound
};

bool IsSound(std::uint8_t kind) { return kind == kMonoKind || kind == kStereoKind; }

// Worked out before any block is written, because the WAV header holds the size and must be hashed
// ahead of the samples.
std::uint64_t TotalSampleBytes(const std::vector<PlannedBlock>& blocks) {
  std::uint64_t total = 0;
  for (const PlannedBlock& block : blocks) {
    if (IsSound(block.kind)) total += SampleBytes(block.kind, block.present);
  }
  return total;
}

// Pads to at least four digits: 7 gives <base>#0007.jpg, while 12345 keeps its five.
std::string FrameName(const std::string& base, std::size_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return base + "#" + digits + ".jpg";
}

// Returns a view into the pools, which must outlive it. Random payloads have no pool entry and are
// made in ForEachPiece.
std::span<const std::uint8_t> PooledPayload(const PlannedBlock& block, const MoviePools& pools) {
  switch (block.source) {
    case Source::kJpeg:
      return pools.jpegs[block.index];
    case Source::kMono:
      return pools.mono[block.index].payload;
    case Source::kStereo:
      return pools.stereo[block.index].payload;
    default:
      return {};
  }
}

// The header states the claimed length, which may differ from the number of payload bytes that
// follow.
void WriteHeader(platform::File& movie, const PlannedBlock& block) {
  testkit::Bytes header;
  testkit::AppendBlockHeader(header, testkit::BlockId(block.kind), block.claimed, block.argument);
  platform::Write(movie, header);
}

// Calls `use` with the payload in pieces of at most kChunkBytes.
template <typename Use>
void ForEachPiece(const PlannedBlock& block, const MoviePools& pools,
                  std::vector<std::uint8_t>& chunk, Use use) {
  // A pooled payload is passed on as one piece, without a copy; `use` is called once even if it is
  // empty.
  if (block.source != Source::kRandom) {
    use(PooledPayload(block, pools));
    return;
  }
  // Seeded from the block's index alone, so a block gets the same bytes on every run.
  RandomStream stream{block.index * 0x1000193 + 17};
  for (std::uint64_t left = block.present; left > 0;) {
    const auto piece = std::span(chunk).first(std::min<std::uint64_t>(left, chunk.size()));
    FillRandom(stream, piece);
    use(std::span<const std::uint8_t>(piece));
    left -= piece.size();
  }
}

void WriteBlock(platform::File& movie, const PlannedBlock& block, const MoviePools& pools,
                Expected& expected, std::vector<std::uint8_t>& chunk) {
  WriteHeader(movie, block);
  StreamHash frame = NewStreamHash();
  // Started anew for each block and shared by all its pieces, so the decoder's state carries over
  // from piece to piece but not from block to block.
  SoundModel sound = StartSound(block.kind, block.argument);
  std::vector<std::uint8_t> samples;
  ForEachPiece(block, pools, chunk, [&](std::span<const std::uint8_t> piece) {
    platform::Write(movie, piece);
    if (block.kind == kImageKind) AddBytes(frame, piece);
    // Blocks that are neither image nor sound are written to the movie but add nothing to the
    // expected outputs.
    if (!IsSound(block.kind)) return;
    // The buffer is reused, and only this piece's samples may enter the running hash.
    samples.clear();
    DecodeInto(sound, piece, samples);
    AddBytes(expected.wav, samples);
  });
  if (block.kind == kImageKind) {
    // The number is the count of frames so far, so the first is 0000 and blocks of other kinds
    // leave no gap. The size is what is present, not what the header claims.
    expected.frames.push_back(
        {block.present, Digest(frame), FrameName(expected.base, expected.frames.size())});
  }
}

std::vector<ManifestEntry> WriteMovie(const std::filesystem::path& path,
                                      const std::vector<PlannedBlock>& blocks,
                                      const MoviePools& pools) {
  Expected expected;
  expected.base = path.stem().string();
  expected.wav_bytes = TotalSampleBytes(blocks);
  // The header must enter the hash first, as it does in the file; the blocks then add their
  // samples in movie order.
  AddBytes(expected.wav, WavHeader(expected.wav_bytes));
  platform::File movie;
  if (!platform::CreateOrReplace(path.string(), movie)) {
    throw std::runtime_error("cannot create " + path.string());
  }
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (const PlannedBlock& block : blocks) WriteBlock(movie, block, pools, expected, chunk);
  platform::Close(movie);
  std::vector<ManifestEntry> manifest = expected.frames;
  // Asks for sound blocks, not sample bytes: a movie whose sound blocks are all empty still yields
  // a WAV of just the header.
  const bool has_sound = std::any_of(blocks.begin(), blocks.end(),
                                     [](const PlannedBlock& block) { return IsSound(block.kind); });
  if (has_sound) {
    manifest.push_back(
        {kWavHeaderSize + expected.wav_bytes, Digest(expected.wav), expected.base + ".wav"});
  }
  return manifest;
}

// Makes the pools, plans the blocks from them, then writes the movie and its manifest. Planned
// blocks refer to pool entries by index, so PlanMovie and WriteMovie must get the same pools.
int Run(std::span<char*> arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  static const std::string kKnown[] = {"mib", "claim-bytes"};
  RejectUnknownOptions(line, kKnown);
  if (line.words.size() != 3) {
    std::cerr << "usage: bench_make_movie <dir> <NAME.EXT> <kind> [--name=value ...]\n";
    return 2;
  }
  const std::filesystem::path path = std::filesystem::path(line.words[0]) / line.words[1];
  MovieRequest request{line.words[2], NumberOption(line, "mib", 320) * kMiB,
                       static_cast<std::uint32_t>(NumberOption(line, "claim-bytes", 2000000000))};
  const MoviePools pools = MakePools(SamplesPerBlock(request.kind));
  const std::vector<PlannedBlock> blocks = PlanMovie(request, pools);
  const std::vector<ManifestEntry> manifest = WriteMovie(path, blocks, pools);
  // A copy, because replace_extension changes the path in place and the movie's own path is needed
  // again below.
  std::filesystem::path manifest_path = path;
  WriteManifest(manifest_path.replace_extension(".manifest").string(), manifest);
  // The size is read from disk, which is why it comes after WriteMovie has closed the file.
  std::cout << path.string() << ": " << blocks.size() << " blocks, "
            << std::filesystem::file_size(path) << " bytes, " << manifest.size() << " outputs\n";
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::Run(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
  } catch (const std::exception& failure) {
    std::cerr << "bench_make_movie: " << failure.what() << '\n';
    return 1;
  }
}
