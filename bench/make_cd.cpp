// bench_make_cd: writes a synthetic CD (GROOVIE/GJD.GJD, GROOVIE/DIR.RL, MEDIA/<archives>) of a
// chosen size under <root>, and <root>/manifest.txt: every file a full extraction must write,
// with its size and hash. The claim record's file is listed at its claimed length, the bytes
// past the end of its archive being zeros.
//
//   bench_make_cd <root> [--archives=40] [--small-files=3000] [--small-kib=1024] [--total-mib=2048]
//                 [--largest-mib=320] [--exact-mib=0] [--claim-bytes=0] [--alignment=16]
//                 [--seed=1]
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "bench/cd_plan.h"
#include "bench/content.h"
#include "bench/manifest.h"
#include "bench/options.h"
#include "platform/file.h"
#include "sample_cd/cd_index.h"

namespace bench {
namespace {

// Writes a CD to disk from a plan and records what extracting it must give. Run plans first, so
// options that PlanCd refuses throw before any folder is made, then writes the catalogues, the
// archives and the manifest. The order of plan.files ties these together: it is the order of the
// directory records, and the manifest entry of a file has the same index. File bytes are made from
// each file's seed and hashed as they are written, through one shared chunk, so no file is held in
// memory whole.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

CdOptions ReadCdOptions(const CommandLine& line) {
  static const std::string kKnown[] = {"archives",    "small-files", "small-kib",
                                       "total-mib",   "largest-mib", "exact-mib",
                                       "claim-bytes", "alignment",   "seed"};
  RejectUnknownOptions(line, kKnown);
  // Every field is set below, so the fallbacks given here apply and not those in CdOptions: 2048
  // MiB in total, for instance, where the struct has 0.
  CdOptions options;
  options.archives = static_cast<std::uint32_t>(NumberOption(line, "archives", 40));
  options.small_files = static_cast<std::uint32_t>(NumberOption(line, "small-files", 3000));
  // Scaled from KiB, the next three from MiB; claim-bytes and alignment are plain bytes.
  options.small_largest_bytes = NumberOption(line, "small-kib", 1024) * 1024;
  options.total_bytes = NumberOption(line, "total-mib", 2048) * kMiB;
  options.largest_bytes = NumberOption(line, "largest-mib", 320) * kMiB;
  options.exact_bytes = NumberOption(line, "exact-mib", 0) * kMiB;
  options.claim_bytes = NumberOption(line, "claim-bytes", 0);
  options.alignment = static_cast<std::uint32_t>(NumberOption(line, "alignment", 16));
  options.seed = NumberOption(line, "seed", 1);
  return options;
}

platform::File CreateFile(const std::filesystem::path& path) {
  platform::File file;
  if (!platform::CreateOrReplace(path.string(), file)) {
    throw std::runtime_error("cannot create " + path.string());
  }
  return file;
}

void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  platform::File file = CreateFile(path);
  platform::Write(file, bytes);
  platform::Close(file);
}

void WriteCatalogues(const CdPlan& plan, const std::filesystem::path& groovie) {
  std::vector<sample_cd::ArchiveEntry> archives;
  // Numbers start at 1, to match PlannedFile::archive.
  for (std::size_t i = 0; i < plan.archive_names.size(); ++i) {
    archives.push_back({plan.archive_names[i], static_cast<int>(i + 1)});
  }
  const std::string list = sample_cd::FormatArchiveList(archives);
  WriteWholeFile(groovie / "GJD.GJD", std::vector<std::uint8_t>(list.begin(), list.end()));
  std::vector<std::uint8_t> dir;
  std::uint32_t id = 0;
  // Ids count up from 0 in plan order. The record carries the claimed length, not the present one,
  // and the cast loses nothing as PlanCd allows at most 255 archives.
  for (const PlannedFile& file : plan.files) {
    sample_cd::AppendDirRecord(dir, {id++, file.offset, file.claimed,
                                     static_cast<std::uint16_t>(file.archive), file.name});
  }
  WriteWholeFile(groovie / "DIR.RL", dir);
}

// Writes the file's bytes at the archive's end and returns what the extracted file must hold.
ManifestEntry WriteFileBytes(const PlannedFile& file, platform::File& archive,
                             std::vector<std::uint8_t>& chunk) {
  // Starting from the file's own seed makes its bytes independent of its place in the archive.
  RandomStream stream{file.seed};
  StreamHash hash = NewStreamHash();
  // The chunk is a multiple of 8 bytes, so FillRandom drops part of a word only at the file's end.
  // A file of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
  for (std::uint32_t left = file.present; left > 0;) {
    const std::span<std::uint8_t> piece =
        std::span(chunk).first(std::min<std::size_t>(left, chunk.size()));
    FillRandom(stream, piece);
    AddBytes(hash, piece);
    platform::Write(archive, piece);
    left -= static_cast<std::uint32_t>(piece.size());
  }
  // Adds nothing for ordinary files. A claim of 2^31 - 1 bytes with 1 MiB present adds
  // 2,146,435,071 zeros to the hash, none of them written to the archive.
  AddZeros(hash, file.claimed - file.present);
  return {file.claimed, Digest(hash), file.name};
}

// Writes one archive, its files in the order they lie in it, and stores what each extracted
// file must hold at the file's place in the directory file order.
void WriteArchive(const CdPlan& plan, std::uint32_t number, const std::filesystem::path& path,
                  std::vector<ManifestEntry>& manifest, std::vector<std::uint8_t>& chunk) {
  // Holds indices, not files, because the manifest slot of each file is needed below.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    if (plan.files[i].archive == number) order.push_back(i);
  }
  // Directory order is not archive order: AddClaim moves the claim's record to the middle while
  // its bytes stay last.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return plan.files[a].offset < plan.files[b].offset;
  });
  platform::File archive = CreateFile(path);
  std::uint64_t written = 0;
  for (const std::size_t i : order) {
    const PlannedFile& file = plan.files[i];
    // Zeros fill the alignment gap: after a file ending at 100, one at offset 112 needs 12. The
    // difference cannot go below 0, since the files are sorted and Place never lets them overlap.
    platform::Write(archive, std::vector<std::uint8_t>(file.offset - written, 0));
    manifest[i] = WriteFileBytes(file, archive, chunk);
    written = std::uint64_t{file.offset} + file.present;
  }
  platform::Close(archive);
}

std::vector<ManifestEntry> WriteArchives(const CdPlan& plan, const std::filesystem::path& media) {
  // Sized up front because WriteArchive assigns by index. Each file belongs to exactly one
  // archive, so the loop fills every slot.
  std::vector<ManifestEntry> manifest(plan.files.size());
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (std::uint32_t number = 1; number <= plan.archive_names.size(); ++number) {
    WriteArchive(plan, number, media / plan.archive_names[number - 1], manifest, chunk);
  }
  return manifest;
}

int Run(std::span<char*> arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  if (line.words.size() != 1) {
    std::cerr << "usage: bench_make_cd <root> [--name=value ...]\n";
    return 2;
  }
  const std::filesystem::path root = line.words[0];
  const CdPlan plan = PlanCd(ReadCdOptions(line));
  std::filesystem::create_directories(root / "GROOVIE");
  std::filesystem::create_directories(root / "MEDIA");
  WriteCatalogues(plan, root / "GROOVIE");
  const std::vector<ManifestEntry> manifest = WriteArchives(plan, root / "MEDIA");
  // Written last, so a run that throws while writing archives leaves no new manifest.
  WriteManifest((root / "manifest.txt").string(), manifest);
  // Counts archive bytes: padding is included, and the claim adds only its present part.
  std::uint64_t total = 0;
  for (const std::uint64_t size : plan.archive_sizes) total += size;
  std::cout << root.string() << ": " << plan.archive_names.size() << " archives, "
            << plan.files.size() << " files, " << total << " bytes\n";
  return 0;
}

}  // namespace
}  // namespace bench

// Failures reported by exception exit with 1, wrong usage with 2.
int main(int argc, char** argv) {
  try {
    return bench::Run(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
  } catch (const std::exception& failure) {
    std::cerr << "bench_make_cd: " << failure.what() << '\n';
    return 1;
  }
}
