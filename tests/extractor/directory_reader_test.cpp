// The buffered directory reader: records across the pieces it reads, and a record cut short at
// the end, which fails only once every whole record before it was handed out.
#include "extractor/directory_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"
#include "tests/extractor/korvane_run_fixture.h"

namespace korvane {
namespace {

using korvane_test::Record;

// Writes a directory file of numbered records, reads it back through DirectoryReader and compares
// each record with its source. The round is repeated with the last record whole, cut to 1 byte and
// cut to 31 bytes. A whole file ends with NextRecord returning false, while a cut one hands out
// the records before the cut and then throws an IoFailure naming the path.
TEST(DirectoryReader, HandsOutEveryRecordAcrossPiecesThenFailsOnACutRecord) {
  testkit::TempDir dir;
  std::vector<Record> records;
  // Two full pieces and three records more, so reading crosses a piece boundary and ends in a
  // piece that is not full.
  const std::size_t count = DirectoryReader::kPieceRecords * 2 + 3;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'R');
    records.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i * 3),
                       static_cast<std::uint16_t>(i % 256), name});
  }
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{31}}) {
    testkit::Bytes bytes = korvane_test::DirectoryBytes(records);
    // `cut` is the number of bytes left of the last record: 1 drops 31 bytes, 31 drops one, and 0
    // drops none.
    bytes.resize(bytes.size() - (cut == 0 ? 0 : DirectoryRecord::kSize - cut));
    const std::string path = (dir.path / "DIR.RL").string();
    testkit::WriteFile(path, bytes);
    platform::File file;
    ASSERT_EQ(platform::OpenForReading(path, platform::Sharing::kReadersOnly, file),
              platform::OpenStatus::kOpened);
    CdFile directory = InFolder(std::move(file));
    DirectoryReader reader(directory);
    DirectoryRecord record;
    const std::size_t whole = cut == 0 ? count : count - 1;
    for (std::size_t i = 0; i < whole; ++i) {
      ASSERT_TRUE(NextRecord(reader, record)) << i;
      EXPECT_EQ(record.offset, records[i].offset);
      EXPECT_EQ(record.length, records[i].length);
      EXPECT_EQ(record.archive, records[i].archive);
      EXPECT_EQ(OutputName(record), records[i].name);
    }
    if (cut == 0) {
      EXPECT_FALSE(NextRecord(reader, record));
      continue;
    }
    try {
      NextRecord(reader, record);
      // Without this line a cut record handed out in silence would pass the test.
      ADD_FAILURE() << "a record of " << cut << " bytes was handed out";
    } catch (const platform::IoFailure& failure) {
      std::string expected = "cannot read ";
      expected.append(path).append(": the file ends inside a 32-byte record");
      EXPECT_EQ(failure.what(), expected);
    }
  }
}

}  // namespace
}  // namespace korvane
