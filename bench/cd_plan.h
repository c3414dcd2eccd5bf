// The layout of a synthetic CD: how many archives, which files (sizes from a few bytes to
// hundreds of MiB) and where each lies. Only sizes and seeds are planned; the bytes are made
// while the archives are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct CdOptions {
  std::uint32_t archives = 40;
  std::uint32_t small_files = 3000;  // log-uniform sizes from 4 bytes to small_largest_bytes
  std::uint64_t small_largest_bytes = std::uint64_t{1} << 20;
  std::uint64_t total_bytes = 0;    // large files are added until the CD holds this much
  std::uint64_t largest_bytes = 0;  // upper bound of the large files' sizes
  std::uint64_t exact_bytes = 0;    // one more file of exactly this size, when not 0
  std::uint64_t claim_bytes = 0;    // one record claiming this much, 1 MiB of it present
  std::uint32_t alignment = 16;     // every file starts at a multiple of this in its archive
  std::uint64_t seed = 1;
};

struct PlannedFile {
  std::string name;
  std::uint32_t archive = 0;  // 1-based archive number
  std::uint32_t offset = 0;
  std::uint32_t present = 0;  // bytes of the file in its archive
  std::uint32_t claimed = 0;  // the record's length: `present`, or more for the claim
  std::uint64_t seed = 0;     // of its bytes
};

struct CdPlan {
  std::uint32_t alignment = 16;
  std::vector<std::string> archive_names;  // archive_names[0] is number 1
  std::vector<std::uint64_t> archive_sizes;
  std::vector<PlannedFile> files;  // in directory file order
};

// Throws std::invalid_argument when an archive would outgrow what a record's offset reaches.
CdPlan PlanCd(const CdOptions& options);

}  // namespace bench
