// Planning the synthetic CD: sizes drawn from a seeded stream, files shuffled so that small and
// large ones alternate in the directory file, each placed in the least filled archive.
#include "bench/cd_plan.h"

#include <algorithm>
#include <stdexcept>

#include "bench/content.h"
#include "bench/options.h"

namespace bench {
namespace {

// Turns options and a seed into a complete layout without making a single file byte. PlanCd checks
// the options, DrawSizes draws and shuffles the sizes, and Place appends each file to the archive
// LeastFilled picks; AddClaim comes last. One RandomStream supplies the sizes, the shuffle and the
// files' own seeds in turn, so an added or moved draw changes everything planned after it.
constexpr std::uint64_t kSmallLow = 4;
// 2^31 - 1, the limit for the end of an archive, for one file's size and for a claim.
constexpr std::uint64_t kLargestOffset = 0x7FFFFFFF;
constexpr std::uint32_t kClaimPresent = 1 << 20;
constexpr const char* kExtensions[] = {".ROQ", ".RNR", ".ROL", ".XMI", ".GRD"};

std::vector<std::uint64_t> DrawSizes(const CdOptions& options, RandomStream& stream) {
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < options.small_files; ++i) {
    sizes.push_back(NextLogUniform(stream, kSmallLow, options.small_largest_bytes));
    total += sizes.back();
  }
  // The floor of 2 * kMiB keeps the lower bound, a 32nd of this, above 0, where the logarithm
  // would fail. With 320 MiB, sizes run from 10 to 320 MiB.
  const std::uint64_t largest = std::max(options.largest_bytes, 2 * kMiB);
  while (total < options.total_bytes) {
    // The cap makes the sum land exactly on total_bytes, so the last large file may be smaller
    // than largest / 32.
    const std::uint64_t size =
        std::min(NextLogUniform(stream, largest / 32, largest), options.total_bytes - total);
    sizes.push_back(size);
    total += size;
  }
  if (options.exact_bytes > 0) sizes.push_back(options.exact_bytes);
  // Fisher-Yates from the back: slot i - 1 swaps with any slot up to itself. Lists of one or none
  // draw nothing.
  for (std::size_t i = sizes.size(); i > 1; --i) {
    std::swap(sizes[i - 1], sizes[NextWord(stream) % i]);
  }
  return sizes;
}

// Pads to six digits: index 7 gives B000007.ROL, as 7 % 5 is 2. The min keeps the unsigned
// subtraction from wrapping on longer numbers.
std::string FileName(std::size_t index) {
  std::string digits = std::to_string(index);
  digits.insert(0, 6 - std::min<std::size_t>(digits.size(), 6), '0');
  return "B" + digits + kExtensions[index % std::size(kExtensions)];
}

// Returns a 1-based number; among equals the lowest wins. PlanCd guarantees at least one archive.
std::uint32_t LeastFilled(const std::vector<std::uint64_t>& archive_sizes) {
  const auto least = std::min_element(archive_sizes.begin(), archive_sizes.end());
  return static_cast<std::uint32_t>(least - archive_sizes.begin()) + 1;
}

// Puts the next file at the end of archive `number`, on the plan's boundary.
void Place(CdPlan& plan, PlannedFile file, std::uint32_t number) {
  std::uint64_t& size = plan.archive_sizes[number - 1];
  // Rounds up: size 100 with alignment 16 gives 115 / 16 * 16 = 112.
  const std::uint64_t offset = (size + plan.alignment - 1) / plan.alignment * plan.alignment;
  // Checked before the plan changes; it also makes the cast to 32 bits lossless.
  if (offset + file.present > kLargestOffset) {
    throw std::invalid_argument("archive " + std::to_string(number) + " would outgrow 2 GiB");
  }
  file.archive = number;
  file.offset = static_cast<std::uint32_t>(offset);
  size = offset + file.present;
  plan.files.push_back(file);
}

// Must run after every other Place call, so that nothing follows the claim in the last archive and
// its claimed length can run past the end.
void AddClaim(CdPlan& plan, const CdOptions& options, RandomStream& stream) {
  PlannedFile claim{
      "CLAIM.ROQ",     0, 0, kClaimPresent, static_cast<std::uint32_t>(options.claim_bytes),
      NextWord(stream)};
  Place(plan, claim, static_cast<std::uint32_t>(plan.archive_names.size()));
  // The record lies in the middle of the directory file; the bytes at the end of the archive.
  std::rotate(plan.files.begin() + static_cast<std::ptrdiff_t>(plan.files.size() / 2),
              plan.files.end() - 1, plan.files.end());
}

}  // namespace

CdPlan PlanCd(const CdOptions& options) {
  if (options.archives < 1 || options.archives > 255) {
    throw std::invalid_argument("archives must be 1 to 255");
  }
  if (options.claim_bytes > 0 &&
      (options.claim_bytes > kLargestOffset || options.claim_bytes < kClaimPresent)) {
    throw std::invalid_argument("a claim must be 1 MiB to 2^31 - 1 bytes");
  }
  if (options.alignment == 0) throw std::invalid_argument("alignment must be at least 1");
  RandomStream stream{options.seed};
  CdPlan plan;
  plan.alignment = options.alignment;
  for (std::uint32_t number = 1; number <= options.archives; ++number) {
    // Adding 1000 and dropping the first digit pads to three: 7 becomes 1007, then ARC007.GJD.
    plan.archive_names.push_back("ARC" + std::to_string(1000 + number).substr(1) + ".GJD");
  }
  plan.archive_sizes.assign(options.archives, 0);
  const std::vector<std::uint64_t> sizes = DrawSizes(options, stream);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto present = static_cast<std::uint32_t>(std::min(sizes[i], kLargestOffset));
    Place(plan, {FileName(i), 0, 0, present, present, NextWord(stream)},
          LeastFilled(plan.archive_sizes));
  }
  if (options.claim_bytes > 0) AddClaim(plan, options, stream);
  return plan;
}

}  // namespace bench
