// Sample CD assembly. Files are addressed only through DIR.RL's offset and length, so the
// archives are plain concatenations; a few zero bytes align each file to 16 bytes.
#include "sample_cd/cd_writer.h"

#include <cstddef>
#include <fstream>
#include <stdexcept>

namespace sample_cd {
namespace {

constexpr std::size_t kFileAlignment = 16;

// Runs before any bytes are laid out, so a bad entry throws while there is still nothing to undo.
// Names must be non-empty and at most kArchiveNameMax bytes long, and numbers must lie in 1 to
// 255.
void CheckArchives(const std::vector<ArchiveEntry>& archives) {
  for (const ArchiveEntry& archive : archives) {
    if (archive.number < 1 || archive.number > 255) {
      throw std::invalid_argument("archive number out of range: " + archive.name);
    }
    if (archive.name.empty() || archive.name.size() > kArchiveNameMax) {
      throw std::invalid_argument("bad archive name: " + archive.name);
    }
  }
}

// The result indexes both layout.archives and image.media, because AssembleCd fills the two in the
// same order. If two entries share a number, the first one wins.
std::size_t ArchiveIndex(const std::vector<ArchiveEntry>& archives, int number) {
  for (std::size_t i = 0; i < archives.size(); ++i) {
    if (archives[i].number == number) return i;
  }
  throw std::invalid_argument("file refers to unknown archive " + std::to_string(number));
}

void WriteBytes(const std::filesystem::path& path, const char* data, std::size_t size) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(data, static_cast<std::streamsize>(size));
  // One check is enough: a stream that failed to open stays failed through the write.
  if (!stream) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

CdImage AssembleCd(const CdLayout& layout) {
  CheckArchives(layout.archives);
  CdImage image{FormatArchiveList(layout.archives), {}, {}};
  // Every archive gets an entry, even one that no file refers to, so WriteCd still creates it as
  // an empty file.
  for (const ArchiveEntry& archive : layout.archives) image.media.push_back({archive.name, {}});
  std::uint32_t id = 0;
  for (const CdFile& file : layout.files) {
    std::vector<std::uint8_t>& media =
        image.media[ArchiveIndex(layout.archives, file.archive)].bytes;
    // Rounds the archive up to the next multiple of 16: 35 bytes become (35 + 15) / 16 * 16 = 48,
    // while 48 stays 48. The padding has to come before the record, which takes media.size() as
    // the file's offset, and the file's bytes may follow only after that.
    media.resize((media.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment, 0);
    AppendDirRecord(image.dir, {id++, static_cast<std::uint32_t>(media.size()),
                                static_cast<std::uint32_t>(file.bytes.size()),
                                static_cast<std::uint16_t>(file.archive), file.name});
    media.insert(media.end(), file.bytes.begin(), file.bytes.end());
  }
  return image;
}

void WriteCd(const CdImage& image, const std::filesystem::path& root) {
  const std::filesystem::path index_dir = root / "GROOVIE";
  const std::filesystem::path media_dir = root / "MEDIA";
  // The folders must exist before the streams open, since an ofstream does not create directories.
  // Existing folders are accepted.
  std::filesystem::create_directories(index_dir);
  std::filesystem::create_directories(media_dir);
  WriteBytes(index_dir / "GJD.GJD", image.archive_list.data(), image.archive_list.size());
  WriteBytes(index_dir / "DIR.RL", reinterpret_cast<const char*>(image.dir.data()),
             image.dir.size());
  for (const ArchiveImage& archive : image.media) {
    WriteBytes(media_dir / archive.name, reinterpret_cast<const char*>(archive.bytes.data()),
               archive.bytes.size());
  }
}

}  // namespace sample_cd
