// Fault injection support: small CDs written field by field, the runs of the built programs under
// resource limits or with a standard output that fails, and the checks every fault test makes
// (each file reported "finished" byte-exact, every input unchanged).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/run_program.h"
#include "tests/extractor/korvane_run_fixture.h"

namespace faults {

using testkit::Bytes;
using testkit::ProgramRun;
using Files = std::map<std::string, std::string>;  // relative path -> bytes

// Directory records, name fields and the opening lines are those of the extractor's own tests.
using korvane_test::Field;
using korvane_test::Record;
// The directory file of `records`, as text.
std::string DirectoryText(const std::vector<Record>& records);
// What Korvane prints before the first record of a CD at `root` (the CD path and its "/").
inline std::string KorvaneOpening(const std::string& root) { return korvane_test::Opening(root); }

// A CD below `cd`: the index, the directory file and the archives in MEDIA/ by name.
void WriteCd(const std::filesystem::path& cd, std::string_view index, std::string_view directory,
             const Files& archives);

// Every "Extracting <field> from <archive>... finished" line of `out` names a file in `folder`
// that holds exactly the record's bytes of its archive.
void ExpectFinishedFilesExact(const std::string& out, const std::vector<Record>& records,
                              const Files& archives, const std::filesystem::path& folder);

// Every file below `folder` (not folders) with its bytes; special files show as "<special>".
Files Snapshot(const std::filesystem::path& folder);

// True when the programs run through a prefix such as an emulator: the shell, resource limits,
// pipes and special files of this host cannot reach them then.
bool RunsThroughPrefix();

// Runs `program` through /bin/sh after the shell commands `limits` (say "ulimit -f 16").
ProgramRun RunLimited(std::string_view limits, const std::string& program,
                      const std::vector<std::string>& args, const std::filesystem::path& dir);

// Runs `program` with standard output on a pipe whose reading end is already closed.
ProgramRun RunIntoClosedPipe(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& dir);

}  // namespace faults
