// make_sample_cd: writes a small, deterministic sample game CD (index files and archives)
// into the given directory, for trying out and testing the extraction tools.
#include <exception>
#include <filesystem>
#include <iostream>

#include "sample_cd/cd_writer.h"
#include "sample_cd/sample_content.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sample_cd <output-dir>\n";
    return 1;
  }
  try {
    const std::filesystem::path root = argv[1];
    sample_cd::WriteCd(sample_cd::AssembleCd(sample_cd::MakeSampleLayout()), root);
    std::cout << "Sample CD written to " << root.string() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "make_sample_cd: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
