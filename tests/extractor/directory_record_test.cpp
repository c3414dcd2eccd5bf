// Decoding of directory records and selection by type.
#include "extractor/directory_record.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/run_program.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testkit::AppendU16;
using testkit::AppendU32;
using testkit::Bytes;

// Builds the 32 raw bytes of a directory record and decodes them, so that the tests can check the
// fields, the name and the selection by type on real input. The bytes are a first word that no
// test reads back, offset, length, archive number and an 18-byte name, 4 + 4 + 4 + 2 + 18 = 32.
// The name is padded or cut to 18 because the fixed-size span needs exactly that total.
DirectoryRecord MakeRecord(std::string name_field) {
  Bytes bytes;
  AppendU32(bytes, 0xDEADBEEF);
  AppendU32(bytes, 0x80000001);
  AppendU32(bytes, 0x01020304);
  AppendU16(bytes, 0xFF07);
  name_field.resize(DirectoryRecord::kNameSize, '\0');
  bytes.insert(bytes.end(), name_field.begin(), name_field.end());
  return ReadDirectoryRecord(std::span<const std::uint8_t, DirectoryRecord::kSize>(bytes));
}

TEST(DirectoryRecordTest, ReadsLittleEndianFieldsAndTheWholeNameField) {
  const DirectoryRecord record = MakeRecord("INTRO.ROQ");
  // The set top bits here and in the archive number would expose a signed or narrowed read.
  EXPECT_EQ(record.offset, 0x80000001u);
  EXPECT_EQ(record.length, 0x01020304u);
  EXPECT_EQ(record.archive, 0xFF07u);
  EXPECT_EQ(NameField(record), "INTRO.ROQ\0\0\0\0\0\0\0\0\0"s);
  EXPECT_EQ(OutputName(record), "INTRO.ROQ");
  // Eighteen letters fill the field and leave no NUL to end the name.
  EXPECT_EQ(OutputName(MakeRecord("ABCDEFGHIJKLMNOPQR")), "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(OutputName(MakeRecord("")), "");
}

struct SelectionCase {
  // A std::string, so that a name can carry a NUL inside it.
  std::string name;
  SelectionFlags flags;
  bool selected;
};

TEST(IsSelectedTest, TestsTheUpperCasedFieldForEachChosenType) {
  const SelectionCase cases[] = {
      {"ANYTHING.TXT", kSelectAll, true},
      {"", kSelectAll, true},
      {"INTRO.ROQ", kSelectRoq, true},
      {"intro.roq", kSelectRoq, true},
      {"A.ROQX", kSelectRoq, true},
      {"INTRO.ROL", kSelectRoq, false},
      {"INTRO.ROL", kSelectRoq | kSelectRol, true},
      {"SONG.XMI", kSelectXmi, true},
      {"CREDITS.RNR", kSelectRnr, true},
      {"CREDITS.RNR", kSelectRol | kSelectRoq | kSelectXmi, false},
      {"A\0.ROQ"s, kSelectRoq, true},  // bytes after a NUL count too
      {"INTRO.ROQ", 0, false},
      {"INTRO.ROQ", kHelp | kUnrecognised, false},
  };
  for (const SelectionCase& c : cases) {
    EXPECT_EQ(IsSelected(MakeRecord(c.name), c.flags), c.selected) << c.name << " " << c.flags;
  }
}

}  // namespace
}  // namespace korvane
