// End-to-end runs of the extractor: small CD trees written by the tests, and the lines every run
// prints. Expected texts are written with "\n" and "/" and compared in the host's conventions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"
#include "testkit/run_program.h"

namespace korvane_test {

using testkit::Bytes;
using testkit::ProgramRun;
using testkit::TempDir;

extern const std::string kBanner;

struct Record {
  std::uint32_t offset;
  std::uint32_t length;
  std::uint16_t archive;
  std::string name;  // padded to 18 bytes with NULs
};

Bytes DirectoryBytes(const std::vector<Record>& records);

// The 18-byte name field as Korvane prints it.
std::string Field(std::string name);

// Writes the index and the directory file of a CD whose root is `cd`.
void WriteCd(const std::filesystem::path& cd, const std::string& index,
             const std::vector<Record>& records);

// What every run that reaches the walk prints before the first record, for the root as composed.
std::string Opening(const std::string& root);

ProgramRun RunKorvane(const std::vector<std::string>& args, const std::filesystem::path& where);

class KorvaneRunTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(out_); }

  void WriteCd(const std::string& index, const std::vector<Record>& records) {
    korvane_test::WriteCd(cd_, index, records);
  }

  ProgramRun Run(const std::vector<std::string>& args, const std::filesystem::path& where = {}) {
    return RunKorvane(args, where.empty() ? out_ : where);
  }

  // The root that the CD path as given composes: one separator appended.
  std::string Root() const { return cd_.string() + platform::kSeparator; }

  TempDir dir_;
  std::filesystem::path cd_ = dir_.path / "cd";
  std::filesystem::path out_ = dir_.path / "out";
};

}  // namespace korvane_test
