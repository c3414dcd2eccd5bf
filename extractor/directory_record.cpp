// Reading and selecting directory records.
#include "extractor/directory_record.h"

#include <algorithm>
#include <string>

#include "platform/ascii.h"

namespace korvane {
namespace {

// Assembles four bytes lowest first, so 10 02 00 00 (hex) gives 0x210, or 528. Nothing is
// bounds-checked: `at + 3` must lie inside `bytes`.
std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

struct TypeSwitch {
  SelectionFlag flag;
  std::string_view extension;
};

constexpr std::array<TypeSwitch, 4> kTypeSwitches = {{
    {kSelectRol, ".ROL"},
    {kSelectRoq, ".ROQ"},
    {kSelectRnr, ".RNR"},
    {kSelectXmi, ".XMI"},
}};

}  // namespace

DirectoryRecord ReadDirectoryRecord(std::span<const std::uint8_t, DirectoryRecord::kSize> bytes) {
  DirectoryRecord record;
  // Bytes 0 to 3 are not kept.
  record.offset = U32At(bytes, 4);
  record.length = U32At(bytes, 8);
  record.archive = static_cast<std::uint16_t>(bytes[12] | bytes[13] << 8);
  std::transform(bytes.begin() + 14, bytes.end(), record.name.begin(),
                 [](std::uint8_t b) { return static_cast<char>(b); });
  return record;
}

std::string_view NameField(const DirectoryRecord& record) {
  return {record.name.data(), record.name.size()};
}

// The name ends at the first NUL; without one, `find` gives npos and `substr` keeps the whole
// field. The view points into `record`, so it must not outlive it.
std::string_view OutputName(const DirectoryRecord& record) {
  const std::string_view field = NameField(record);
  return field.substr(0, field.find('\0'));
}

bool IsSelected(const DirectoryRecord& record, SelectionFlags flags) {
  if ((flags & kSelectAll) != 0) return true;
  const std::string upper = platform::ToUpperAscii(NameField(record));
  return std::any_of(kTypeSwitches.begin(), kTypeSwitches.end(), [&](const TypeSwitch& type) {
    // Matches the extension anywhere in the upper-cased field, even behind a NUL where OutputName
    // has already stopped. With no type flag set, nothing matches.
    return (flags & type.flag) != 0 && upper.find(type.extension) != std::string::npos;
  });
}

}  // namespace korvane
