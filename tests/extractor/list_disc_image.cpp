// list_disc_image: prints what the extractor's disc image reader finds in an image, the root
// folder and each folder in it, one entry a line:
//   /GROOVIE/ DIR.RL 448 23 f
// (folder, name, size in bytes, first sector, f for a file or d for a folder), so that a test can
// hold it against what another reader of the same image lists.
#include <iostream>
#include <string>

#include "extractor/disc_image.h"
#include "platform/failure.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: list_disc_image <image>\n";
    return 2;
  }
  try {
    korvane::DiscImage image;
    platform::FolderSnapshots snapshots;
    if (!korvane::OpenDiscImage(argv[1], snapshots, image)) {
      std::cerr << "list_disc_image: " << argv[1] << " is no disc image read here\n";
      return 1;
    }
    const auto print = [&](const std::string& folder) {
      for (const korvane::ListedEntry& entry : korvane::ListDiscFolder(image, folder)) {
        const std::uint32_t sector =
            entry.file.extents.empty() ? 0 : entry.file.extents.front().sector;
        std::cout << "/" << folder << (folder.empty() ? "" : "/") << " " << entry.name << " "
                  << entry.file.size << " " << sector << " " << (entry.file.folder ? "d" : "f")
                  << "\n";
      }
    };
    print("");
    for (const korvane::ListedEntry& entry : korvane::ListDiscFolder(image, "")) {
      if (entry.file.folder) print(entry.name);
    }
  } catch (const std::exception& failure) {
    std::cerr << "list_disc_image: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
