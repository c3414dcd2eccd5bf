// Movie files for the expander's tests: blocks built from their fields, WAV files built from
// their samples, and the runs of the built program on them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/run_program.h"

namespace morlap_test {

using testkit::Bytes;

// One block: the 16-bit ID (kind in the low byte), the size field, the argument, then `payload`,
// which may be shorter or longer than the size field says.
Bytes BlockWithSize(std::uint16_t id, std::uint32_t size, std::uint16_t argument,
                    const Bytes& payload = {});
// A block whose size field is the payload's length.
Bytes Block(std::uint16_t id, std::uint16_t argument, const Bytes& payload);
Bytes Text(std::string_view text);

// The start block followed by `blocks`.
Bytes Movie(const std::vector<Bytes>& blocks);

// The WAV file of the given interleaved samples, built here field by field.
Bytes Wav(const std::vector<std::int16_t>& samples);

// Every file below `dir` (folders not listed), by path relative to it, with its bytes; links and
// special files show with none.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& dir);

std::string AsString(const Bytes& bytes);

// Runs the built Morlap in `dir`.
testkit::ProgramRun RunMorlap(const std::vector<std::string>& args,
                              const std::filesystem::path& dir);

}  // namespace morlap_test
