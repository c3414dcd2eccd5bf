// Files: open modes, identity, and ranged copies.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "tests/platform/host_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using host_fixture::ReadFile;
using host_fixture::TempDir;
using host_fixture::WriteFile;

TEST(FileTest, OpenForReadingTellsWhatItFound) {
  TempDir dir;
  WriteFile(dir.path / "file", "x");
  host_fixture::MakeFolder(dir.path / "dir");
  File file;
  EXPECT_EQ(OpenForReading((dir.path / "file").string(), Sharing::kReadersOnly, file),
            OpenStatus::kOpened);
  EXPECT_EQ(OpenForReading((dir.path / "none").string(), Sharing::kReadersOnly, file),
            OpenStatus::kNotFound);
  // A path that goes on below a regular file counts as not found, and not as a wrong kind of file.
  EXPECT_EQ(OpenForReading((dir.path / "file" / "x").string(), Sharing::kReadersOnly, file),
            OpenStatus::kNotFound);
  EXPECT_EQ(OpenForReading((dir.path / "dir").string(), Sharing::kReadersOnly, file),
            OpenStatus::kNotRegular);
  EXPECT_TRUE(file.is_open());  // a failed open leaves the earlier file alone
  // A folder at the output name makes creation fail instead of being replaced.
  EXPECT_FALSE(CreateOrReplace((dir.path / "dir").string(), file));
}

TEST(FileTest, KindOfPathAndOpenFileOrDeviceTellFilesFromFolders) {
  TempDir dir;
  WriteFile(dir.path / "file", "xyz");
  host_fixture::MakeFolder(dir.path / "dir");
  EXPECT_EQ(KindOfPath((dir.path / "file").string()), PathKind::kFile);
  EXPECT_EQ(KindOfPath((dir.path / "dir").string()), PathKind::kFolder);
  EXPECT_EQ(KindOfPath((dir.path / "none").string()), PathKind::kMissing);
  EXPECT_EQ(KindOfPath((dir.path / "file" / "x").string()), PathKind::kMissing);
  File file;
  ASSERT_EQ(OpenFileOrDevice((dir.path / "file").string(), file), OpenStatus::kOpened);
  EXPECT_EQ(Size(file), 3u);
  std::vector<std::uint8_t> bytes(2);
  // The read starts at offset 1 of "xyz" and fills both bytes of the buffer.
  EXPECT_EQ(ReadAtOrThrow(file, 1, bytes), 2u);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'y', 'z'}));
  // Offset 3 is exactly the end of the file: the read reports 0 bytes and does not throw.
  EXPECT_EQ(ReadAtOrThrow(file, 3, bytes), 0u);
  EXPECT_EQ(OpenFileOrDevice((dir.path / "none").string(), file), OpenStatus::kNotFound);
  EXPECT_EQ(OpenFileOrDevice((dir.path / "dir").string(), file), OpenStatus::kNotRegular);
  EXPECT_TRUE(file.is_open());  // a failed open leaves the earlier file alone
}

// Both files hold the same single byte, so only identity can tell them apart. A path with "." in
// it still leads to the same file, and a missing path is simply not the same file.
TEST(FileTest, IsSameFileSeesThroughSpellings) {
  TempDir dir;
  WriteFile(dir.path / "a", "x");
  WriteFile(dir.path / "b", "x");
  File file;
  ASSERT_EQ(OpenForReading((dir.path / "a").string(), Sharing::kReadersOnly, file),
            OpenStatus::kOpened);
  EXPECT_TRUE(host_fixture::IsSameFile(file, (dir.path / "a").string()));
  EXPECT_TRUE(host_fixture::IsSameFile(file, (dir.path / "." / "a").string()));
  EXPECT_FALSE(host_fixture::IsSameFile(file, (dir.path / "b").string()));
  EXPECT_FALSE(host_fixture::IsSameFile(file, (dir.path / "none").string()));
}

TEST(FileTest, CopyRangeCopiesExactBytesThroughASmallBuffer) {
  TempDir dir;
  std::string content(300000, '\0');
  // i * 7 alone would repeat every 256 bytes, and a 4096-byte buffer written in the wrong place
  // would look right. Adding i / 251 shifts the pattern by 16 or 17 from one buffer to the next,
  // so a swapped or repeated block shows.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  WriteFile(dir.path / "source", content);
  File source;
  File target;
  ASSERT_EQ(OpenForReading((dir.path / "source").string(), Sharing::kReadersOnly, source),
            OpenStatus::kOpened);
  ASSERT_TRUE(CreateOrReplace((dir.path / "target").string(), target));
  std::vector<std::uint8_t> buffer(4096);
  // Neither the offset nor the length is a multiple of the buffer: 200000 bytes are 48 full
  // buffers and a last piece of 3392.
  CopyResult result = CopyRange(source, 12345, 200000, target, buffer);
  EXPECT_EQ(result.copied, 200000u);
  EXPECT_FALSE(result.read_failed || result.write_failed);
  // Only 10 of the 100 bytes asked for exist, as 300000 - 299990 = 10. Running out of source is
  // told by the count alone and sets neither failure flag.
  result = CopyRange(source, 299990, 100, target, buffer);  // stops at the end of the source
  EXPECT_EQ(result.copied, 10u);
  EXPECT_FALSE(result.read_failed || result.write_failed);
  Close(target);
  // The second copy landed right behind the first, so CopyRange writes on from the target's
  // current position.
  EXPECT_EQ(ReadFile(dir.path / "target"), content.substr(12345, 200000) + content.substr(299990));
}

TEST(FileTest, ReadsWritesAndPatchesInPlace) {
  TempDir dir;
  File file;
  ASSERT_TRUE(CreateOrReplace((dir.path / "f").string(), file));
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
  Write(file, data);
  // The positioned write changes bytes 1 and 2 without moving the file position, which stays at 5
  // where Write left it.
  EXPECT_TRUE(TryWriteAt(file, 1, std::vector<std::uint8_t>{9, 9}));
  EXPECT_EQ(Size(file), 5u);
  EXPECT_EQ(Position(file), 5u);
  EXPECT_TRUE(TryResize(file, 8));
  Close(file);
  // Growing from 5 to 8 bytes fills the new tail with zeros. The explicit length is needed because
  // the string would otherwise end at the first zero.
  EXPECT_EQ(ReadFile(dir.path / "f"), std::string("\1\x09\x09\4\5\0\0\0", 8));
  ASSERT_EQ(OpenForReading((dir.path / "f").string(), Sharing::kReadersOnly, file),
            OpenStatus::kOpened);
  // Skipping 6 of the 8 bytes leaves 2, so the read into a 10-byte buffer comes back short.
  Skip(file, 6);
  std::vector<std::uint8_t> rest(10);
  EXPECT_EQ(Read(file, rest), 2u);
  Skip(file, 1000);  // past the end is allowed
  EXPECT_EQ(Read(file, rest), 0u);
}

TEST(FileTest, CreateNewNeverOpensWhatIsThereAndReplaceEmptiesOnlyWhatIsNoInput) {
  TempDir dir;
  const std::string path = (dir.path / "out").string();
  File file;
  ASSERT_EQ(CreateNew(path, file), CreateStatus::kCreated);
  Write(file, std::vector<std::uint8_t>{1, 2, 3});
  // The identity is taken while the file is open and kept past Close, to be compared with what
  // later opens at the same path.
  const FileIdentity first = Identify(file);
  Close(file);
  EXPECT_EQ(CreateNew(path, file), CreateStatus::kNameTaken);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(ReadFile(path), std::string("\1\2\3", 3));
  // A missing parent folder is a plain failure, kept apart from kNameTaken.
  EXPECT_EQ(CreateNew((dir.path / "none" / "out").string(), file), CreateStatus::kFailed);

  // The existing file is the same file as before, by identity, and may be emptied unless it is
  // one of the inputs given.
  FileIdentity again;
  ASSERT_TRUE(OpenExistingForWriting(path, file, again));
  EXPECT_EQ(again, first);
  Close(file);
  // The first entry differs from the output only in its index, so a comparison by volume alone
  // would wrongly take it for the same file. The second entry is the output itself.
  const FileIdentity inputs[] = {FileIdentity{first.volume, first.index + 1}, first};
  // With the output among the inputs the call refuses, and the three bytes must survive the
  // attempt. They also show that OpenExistingForWriting did not empty the file.
  EXPECT_FALSE(ReplaceExisting(path, inputs, file));
  EXPECT_EQ(ReadFile(path), std::string("\1\2\3", 3));
  // Only the near miss is left in the list now, so the file may be emptied.
  EXPECT_TRUE(ReplaceExisting(path, std::span(inputs).first(1), file));
  Close(file);
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_TRUE(RemoveFile(path));
  // Removing a name that is already gone reports false.
  EXPECT_FALSE(RemoveFile(path));
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace platform
