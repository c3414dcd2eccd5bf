// bench_decoder: the sound decoder alone beside memcpy of the same output bytes. Each decodes
// one payload piece of the size the expander reads (pseudo-random bytes, so no branch or table
// pattern helps) into the WAV sample bytes it yields; the copy moves as many bytes from a buffer
// of that size. Throughput counts output bytes for both, so the ratio compares like with like.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/content.h"
#include "expander/movie_state.h"
#include "expander/sound_decoder.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint64_t seed) {
  std::vector<std::uint8_t> bytes(size);
  bench::RandomStream stream{seed};
  bench::FillRandom(stream, bytes);
  return bytes;
}

void DecodeMono(benchmark::State& state) {
  const std::vector<std::uint8_t> piece = RandomBytes(morlap::kPieceBytes, 1);
  std::vector<std::uint8_t> out(piece.size() * morlap::kMonoOutputPerByte);
  std::int16_t predictor = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morlap::DecodeMonoPiece(piece, predictor, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void DecodeStereo(benchmark::State& state) {
  const std::vector<std::uint8_t> piece = RandomBytes(morlap::kPieceBytes, 2);
  std::vector<std::uint8_t> out(piece.size() * morlap::kStereoOutputPerByte);
  morlap::Predictors predictors;
  for (auto _ : state) {
    benchmark::DoNotOptimize(morlap::DecodeStereoPiece(piece, predictors, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void CopyOutput(benchmark::State& state, std::size_t output_per_byte) {
  const std::vector<std::uint8_t> from = RandomBytes(morlap::kPieceBytes * output_per_byte, 3);
  std::vector<std::uint8_t> out(from.size());
  for (auto _ : state) {
    std::memcpy(out.data(), from.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void CopyMonoOutput(benchmark::State& state) { CopyOutput(state, morlap::kMonoOutputPerByte); }
void CopyStereoOutput(benchmark::State& state) { CopyOutput(state, morlap::kStereoOutputPerByte); }

}  // namespace

BENCHMARK(DecodeMono);
BENCHMARK(CopyMonoOutput);
BENCHMARK(DecodeStereo);
BENCHMARK(CopyStereoOutput);

BENCHMARK_MAIN();
