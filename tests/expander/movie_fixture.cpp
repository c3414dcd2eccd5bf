// Movie and WAV fixtures for the expander's tests.
#include "tests/expander/movie_fixture.h"

namespace morlap_test {

using testing_support::AppendText;
using testing_support::AppendU16;
using testing_support::AppendU32;

Bytes BlockWithSize(std::uint16_t id, std::uint32_t size, std::uint16_t argument,
                    const Bytes& payload) {
  Bytes block;
  AppendU16(block, id);
  AppendU32(block, size);
  AppendU16(block, argument);
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

Bytes Block(std::uint16_t id, std::uint16_t argument, const Bytes& payload) {
  return BlockWithSize(id, static_cast<std::uint32_t>(payload.size()), argument, payload);
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Movie(const std::vector<Bytes>& blocks) {
  Bytes movie = BlockWithSize(0x1084, 0, 0);
  for (const Bytes& block : blocks) movie.insert(movie.end(), block.begin(), block.end());
  return movie;
}

Bytes Wav(const std::vector<std::int16_t>& samples) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  Bytes wav;
  AppendText(wav, "RIFF");
  AppendU32(wav, 36 + data_size);
  AppendText(wav, "WAVEfmt ");
  AppendU32(wav, 16);
  AppendU16(wav, 1);
  AppendU16(wav, 2);
  AppendU32(wav, 22050);
  AppendU32(wav, 88200);
  AppendU16(wav, 4);
  AppendU16(wav, 16);
  AppendText(wav, "data");
  AppendU32(wav, data_size);
  for (const std::int16_t sample : samples) AppendU16(wav, static_cast<std::uint16_t>(sample));
  return wav;
}

std::map<std::string, std::string> FilesBelow(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_directory()) continue;
    files[std::filesystem::relative(entry.path(), dir).string()] =
        entry.is_regular_file() ? testing_support::ReadFile(entry.path()) : "";
  }
  return files;
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

testing_support::ProgramRun RunMorlap(const std::vector<std::string>& args,
                                      const std::filesystem::path& dir) {
  return testing_support::RunProgram(MORLAP_PATH, args, dir);
}

}  // namespace morlap_test
