// Lays out the sample CD's files into archives and writes the result: GROOVIE/GJD.GJD,
// GROOVIE/DIR.RL and one MEDIA/<archive> file per archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_cd/cd_index.h"

namespace sample_cd {

struct CdFile {
  std::string name;
  int archive;  // number of the archive that holds it
  std::vector<std::uint8_t> bytes;
};

struct CdLayout {
  std::vector<ArchiveEntry> archives;
  std::vector<CdFile> files;  // in DIR.RL order
};

struct ArchiveImage {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct CdImage {
  std::string archive_list;         // contents of GJD.GJD
  std::vector<std::uint8_t> dir;    // contents of DIR.RL
  std::vector<ArchiveImage> media;  // contents of each archive
};

// Concatenates each archive's files, each starting on a 16-byte boundary. Throws
// std::invalid_argument on bad names or archive numbers.
CdImage AssembleCd(const CdLayout& layout);

// Creates <root>/GROOVIE and <root>/MEDIA and replaces the files in them. Throws
// std::runtime_error if a file cannot be written.
void WriteCd(const CdImage& image, const std::filesystem::path& root);

}  // namespace sample_cd
