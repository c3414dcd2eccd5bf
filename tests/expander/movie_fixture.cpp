// Movie and WAV fixtures for the expander's tests.
#include "tests/expander/movie_fixture.h"

#include "testkit/records.h"
#include "testkit/snapshot.h"

namespace morlap_test {

using testkit::AppendU16;

// The size field is written as given and never checked against the payload, so a test can build a
// block that claims more than it holds, such as size 0xFFFFFFF0 with one byte behind it.
Bytes BlockWithSize(std::uint16_t id, std::uint32_t size, std::uint16_t argument,
                    const Bytes& payload) {
  Bytes block;
  testkit::AppendBlockHeader(block, id, size, argument);
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

Bytes Block(std::uint16_t id, std::uint16_t argument, const Bytes& payload) {
  return BlockWithSize(id, static_cast<std::uint32_t>(payload.size()), argument, payload);
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Blocks are joined as they are, without a check, so an element may also be a stray fragment such
// as {0x12}. An empty list gives the start block alone.
Bytes Movie(const std::vector<Bytes>& blocks) {
  Bytes movie = BlockWithSize(testkit::BlockId(testkit::kStartKind), 0, 0);
  for (const Bytes& block : blocks) movie.insert(movie.end(), block.begin(), block.end());
  return movie;
}

Bytes Wav(const std::vector<std::int16_t>& samples) {
  // The header takes the length in bytes, two for each sample: 3 samples give 6.
  const std::array<std::uint8_t, testkit::kWavHeaderSize> header =
      testkit::WavHeader(samples.size() * 2);
  Bytes wav(header.begin(), header.end());
  for (const std::int16_t sample : samples) AppendU16(wav, static_cast<std::uint16_t>(sample));
  return wav;
}

std::map<std::string, std::string> FilesBelow(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& [name, entry] : testkit::Snapshot(dir)) {
    // Folders are left out, so a comparison of two results does not notice an added or missing
    // empty folder.
    if (entry.kind != testkit::Entry::Kind::kFolder) files[name] = entry.bytes;
  }
  return files;
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// dir becomes the working directory, so relative arguments and patterns are resolved there.
testkit::ProgramRun RunMorlap(const std::vector<std::string>& args,
                              const std::filesystem::path& dir) {
  return testkit::RunProgram(MORLAP_PATH, args, dir);
}

}  // namespace morlap_test
