// Reading and writing the manifest text.
#include "bench/manifest.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/content.h"

namespace bench {

// Stores expected outputs as text, one line each with size, hex digest and name, and reads them
// back. Both functions must agree on that field order, and a name must hold no whitespace.
void WriteManifest(const std::string& path, const std::vector<ManifestEntry>& entries) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const ManifestEntry& entry : entries) {
    out << entry.size << ' ' << HexDigest(entry.hash) << ' ' << entry.name << '\n';
  }
  // Closing flushes the buffer, so the check also sees late write errors.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<ManifestEntry> ReadManifest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<ManifestEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestEntry entry;
    std::string digest;
    // A line with fewer than three fields throws, even a blank one.
    if (!(fields >> entry.size >> digest >> entry.name)) {
      throw std::runtime_error(path + ": bad line: " + line);
    }
    entry.hash = ParseHexDigest(digest);
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace bench
