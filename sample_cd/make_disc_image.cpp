// make_disc_image: writes disc images of a CD folder, for trying out and testing the extractor on
// images.
//   make_disc_image iso <cd-folder> <out.iso> [joliet]
//       an ISO 9660 image of the folder's files, two folders deep, on 2048-byte sectors
//   make_disc_image raw <in.iso> <out.bin> mode1|mode2|subchannel [<out.cue>]
//       the image's sectors as raw 2352-byte Mode 1 or Mode 2 Form 1 sectors, or 2448-byte Mode 1
//       sectors with subchannel bytes, and the cue sheet of the one data track
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/disc_writer.h"

namespace {

testkit::Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteIso(const std::filesystem::path& folder, const std::filesystem::path& out, bool joliet) {
  std::vector<testkit::DiscEntry> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files.push_back({entry.path().lexically_relative(folder).generic_string(), ReadAll(entry)});
  }
  WriteAll(out, testkit::MakeDiscImage(files, joliet).bytes);
}

void WriteRaw(const std::filesystem::path& iso, const std::filesystem::path& bin,
              const std::string& layout, const std::filesystem::path& cue) {
  const testkit::RawLayout raw_layout =
      layout == "mode1"        ? testkit::RawLayout::kMode1
      : layout == "mode2"      ? testkit::RawLayout::kMode2Form1
      : layout == "subchannel" ? testkit::RawLayout::kMode1Subchannel
                               : throw std::invalid_argument("unknown layout " + layout);
  // In pieces, so that an image of any size takes a few MiB of memory.
  std::ifstream in(iso, std::ios::binary);
  std::ofstream out(bin, std::ios::binary | std::ios::trunc);
  std::vector<char> piece(std::size_t{512} * testkit::DiscImageBytes::kSector);
  std::uint32_t sector = 0;
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    const testkit::Bytes raw = testkit::RawSectors(
        std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), got), raw_layout, sector);
    out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    sector += static_cast<std::uint32_t>(got / testkit::DiscImageBytes::kSector);
  }
  if (!in.eof() || !out)
    throw std::runtime_error("cannot turn " + iso.string() + " into " + bin.string());
  if (cue.empty()) return;
  if (raw_layout == testkit::RawLayout::kMode1Subchannel) {
    throw std::invalid_argument("a cue sheet has no mode for sectors with subchannel bytes");
  }
  const std::string text =
      testkit::CueSheet(bin.filename().string(), layout == "mode1" ? "MODE1/2352" : "MODE2/2352");
  WriteAll(cue, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  try {
    if (args.size() >= 3 && args.size() <= 4 && args[0] == "iso" &&
        (args.size() == 3 || args[3] == "joliet")) {
      WriteIso(args[1], args[2], args.size() == 4);
    } else if (args.size() >= 4 && args.size() <= 5 && args[0] == "raw") {
      WriteRaw(args[1], args[2], args[3], args.size() == 5 ? args[4] : "");
    } else {
      std::cerr << "usage: make_disc_image iso <cd-folder> <out.iso> [joliet]\n"
                   "       make_disc_image raw <in.iso> <out.bin> mode1|mode2|subchannel "
                   "[<out.cue>]\n";
      return 1;
    }
  } catch (const std::exception& error) {
    std::cerr << "make_disc_image: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
