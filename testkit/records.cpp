// The record writers, one field after the other in file order.
#include "testkit/records.h"

#include <algorithm>

namespace testkit {

// Builds the records of a fixture as bytes, lowest byte first, with nothing taken from the
// programs under test. The Append functions add to the end of the caller's buffer and leave what
// is there, so the order of the calls is the order in the file; the other two return a value of
// their own.
std::string IndexLine(std::string_view name, int number) {
  return std::string(name) + " " + std::to_string(number) + "\n";
}

void AppendDirectoryRecord(Bytes& out, const DirectoryRecord& record) {
  AppendU32(out, record.id);
  AppendU32(out, record.offset);
  AppendU32(out, record.length);
  AppendU16(out, record.archive);
  // The cut to 18 bytes also keeps the subtraction in the padding below from wrapping round.
  const std::string_view name = record.name.substr(0, kDirectoryNameSize);
  AppendText(out, name);
  out.resize(out.size() + kDirectoryNameSize - name.size(), 0);
}

void AppendBlockHeader(Bytes& out, std::uint16_t id, std::uint32_t size, std::uint16_t argument) {
  AppendU16(out, id);
  AppendU32(out, size);
  AppendU16(out, argument);
}

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint64_t sample_bytes) {
  constexpr std::uint32_t kRate = 22050;
  constexpr unsigned kChannels = 2;
  constexpr unsigned kBytesPerFrame = kChannels * 2;
  Bytes header;
  AppendText(header, "RIFF");
  AppendU32(header, static_cast<std::uint32_t>(sample_bytes + kWavHeaderSize - 8));
  AppendText(header, "WAVEfmt ");
  AppendU32(header, 16);  // the format chunk's size
  AppendU16(header, 1);   // PCM
  AppendU16(header, kChannels);
  AppendU32(header, kRate);
  AppendU32(header, kRate * kBytesPerFrame);
  AppendU16(header, kBytesPerFrame);
  AppendU16(header, 16);  // bits per sample
  AppendText(header, "data");
  AppendU32(header, static_cast<std::uint32_t>(sample_bytes));
  std::array<std::uint8_t, kWavHeaderSize> fixed{};
  // The fields above must add up to exactly 44 bytes: a longer header would be copied past the end
  // of `fixed`.
  std::copy(header.begin(), header.end(), fixed.begin());
  return fixed;
}

}  // namespace testkit
