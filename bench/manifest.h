// The list of outputs a run must leave behind, written by a generator beside its input: one line
// per file, "<size> <hash> <name>", the name relative to the folder the outputs land in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ManifestEntry {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::string name;
};

void WriteManifest(const std::string& path, const std::vector<ManifestEntry>& entries);
// Throws std::runtime_error on a line that does not parse.
std::vector<ManifestEntry> ReadManifest(const std::string& path);

}  // namespace bench
