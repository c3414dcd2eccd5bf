// Korvane on disc images laid out on the in-memory host: every sector layout and a cue sheet give
// the lines and files the same CD gives as a folder, and hostile images, each broken in one field,
// give the line the broken field calls for and never touch anything outside the current folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extractor/korvane.h"
#include "platform/console.h"
#include "platform/memory_host.h"
#include "testkit/byte_order.h"
#include "testkit/disc_writer.h"
#include "testkit/records.h"

namespace {

namespace memory = platform::memory;
using testkit::Bytes;
using testkit::DiscImageBytes;
using testkit::RecordField;

// Lays a small CD out on the in-memory host, as a folder or as a disc image in one of many
// containers, runs Korvane on it and compares the console lines and the files left behind.
// SampleFiles gives the CD's content, MakeDiscImage turns it into sectors plus a map of where
// records and data lie, and the lambda of a case wraps or damages those bytes. RunOn then runs and
// takes snapshots. The host is shared state, so a case resets it, adds its files and runs, in that
// order.
constexpr std::uint32_t kArchiveSize = 9000;

// A record's whole 18-byte name field, as its line prints it.
std::string Field(std::string_view name) {
  std::string field(name);
  // The NULs stay in the expected text because lines are compared byte for byte: "ONE.ROQ" is
  // followed by eleven of them.
  field.resize(testkit::kDirectoryNameSize, '\0');
  return field;
}

// Built from an iterator pair, so NUL bytes in an image survive the conversion.
std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
Bytes BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Neighbouring bytes differ by 7 modulo 256 and the pattern repeats only after 256 bytes, so a
// copy shifted by 1 to 255 bytes does not match.
Bytes Archive() {
  Bytes bytes(kArchiveSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

// A byte range of the archive and the name it is extracted to. In kPieces, 1500 + 3000 = 4500
// crosses the 2048-byte boundaries at 2048 and 4096, and 8000 + 1000 ends exactly at the archive's
// 9000 bytes.
struct Piece {
  std::string_view name;
  std::uint32_t offset;
  std::uint32_t length;
};
// Three records of archive 1: one in the first sector, one across sectors, one to the end.
constexpr Piece kPieces[] = {{"ONE.ROQ", 0, 100}, {"TWO.XMI", 1500, 3000}, {"END.RNR", 8000, 1000}};

// With `twin`, the media folder also holds a.gjd, of other bytes: which of the two a name finds
// shows.
std::vector<testkit::DiscEntry> SampleFiles(std::string_view index = "A.GJD 1\n", bool twin = false,
                                            std::string_view archive = "A.GJD") {
  Bytes directory;
  for (const Piece& piece : kPieces) {
    // The 1 is the archive number, which has to match the number after the name in the index text,
    // or the records would point to no archive.
    testkit::AppendDirectoryRecord(directory, {0, piece.offset, piece.length, 1, piece.name});
  }
  // While `twin` is false the archive is the last entry. The cue case with two discs relies on
  // this when it overwrites back().bytes.
  std::vector<testkit::DiscEntry> files = {{"GROOVIE/GJD.GJD", BytesOf(index)},
                                           {"GROOVIE/DIR.RL", directory},
                                           {"MEDIA/" + std::string(archive), Archive()}};
  // A constant fill cannot be mistaken for the pattern of Archive(), so picking the wrong spelling
  // changes the extracted bytes.
  if (twin) files.push_back({"MEDIA/a.gjd", Bytes(kArchiveSize, 0x5A)});
  return files;
}

// What a run printed and left behind. Keys in `out` are relative to /out, as in "ONE.ROQ", while
// those in `rest` are relative to the root, as in "cd.iso".
struct ImageRun {
  std::string lines;
  memory::Tree out;   // the current folder afterwards
  memory::Tree rest;  // everything else
};

// Runs Korvane in /out on the CD at `cd` (the files already laid out) on `threads` threads.
ImageRun RunOn(const std::string& cd, unsigned threads) {
  // Some layouts put their image into /out beforehand, so this call relies on the host keeping
  // what an existing folder holds.
  memory::AddFolder("/out");
  memory::SetCurrentFolder("/out");
  std::string lines;
  platform::Console console{&lines};
  // The CD path alone selects all types, so each sample record is tried.
  const std::string_view arguments[] = {cd};
  korvane::CopyPlan plan;
  plan.threads = threads;
  korvane::RunKorvane(arguments, console, plan);
  ImageRun run{lines, memory::Snapshot("/out"), {}};
  for (const auto& [path, entry] : memory::Snapshot("/")) {
    // Tests for the prefix "out/" with its slash, so a sibling whose name merely begins with "out"
    // would still be counted in `rest`.
    if (path != "out" && path.rfind("out/", 0) != 0) run.rest[path] = entry;
  }
  // Checked after failing runs as well, so an error path that leaves a file open shows up here.
  EXPECT_EQ(memory::OpenFileCount(), 0u) << cd;
  return run;
}

// The run on the same files as a folder, with `cd` in place of the folder's path in its lines.
ImageRun FolderRun(const std::vector<testkit::DiscEntry>& files, const std::string& cd,
                   unsigned threads) {
  // This wipes the host, so a caller lays out its image after this function, not before it.
  memory::Reset();
  for (const testkit::DiscEntry& file : files)
    memory::AddFile("/cd/" + file.path, Text(file.bytes));
  ImageRun run = RunOn("/cd", threads);
  // Swaps the three characters "/cd" for the image's path and keeps the slash: "/cd/GROOVIE"
  // becomes "/cd.iso/GROOVIE". The search goes on behind the inserted text, so a path that itself
  // contained "/cd/" could not be replaced again without end.
  for (std::size_t at = 0; (at = run.lines.find("/cd/", at)) != std::string::npos;) {
    run.lines.replace(at, 3, cd);
    at += cd.size();
  }
  return run;
}

// What a layout case lays out: the image file(s) and the path given to Korvane.
struct LaidOut {
  // Need not equal a key of `files`: one case gives "cd.cue", relative to the current folder, for
  // the file /out/cd.cue.
  std::string path;
  std::vector<std::pair<std::string, std::string>> files;
};

// One way to package the sample CD. The fields after `lay_out` choose how the image is built and
// have defaults for a plain ISO. Rows fill them by position, so a row that needs a late field has
// to repeat the defaults before it.
struct LayoutCase {
  std::string_view name;
  // Receives the finished image and returns the files to place on the host. It runs once for each
  // thread count, so it must give the same result each time.
  std::function<LaidOut(const DiscImageBytes&)> lay_out;
  bool joliet = false;
  // The largest multiple of 2048 that fits 32 bits, far above the 9000 bytes of the archive. The
  // multi-extent case lowers it to 2048, which the archive cannot fit in one piece.
  std::uint32_t most_extent = 0xFFFFF800u;
  std::string_view index = "A.GJD 1\n";
  bool twin = false;
  testkit::RockRidge rock_ridge = testkit::RockRidge::kNone;
  std::string_view archive = "A.GJD";
  bool fill_sector = false;  // the archive's record ends exactly at its sector's end
};

// Files of long names before `archive` (whose name must sort after "F") in the media folder, so
// that its record, of a name of 5 bytes and ";1", ends exactly at the end of the folder's first
// sector: 34 + 34 for the folder's own records and its parent's, 7 of 254 and one of 162 bytes,
// then its own of 40.
void FillFolderSector(std::vector<testkit::DiscEntry>& files) {
  for (std::size_t i = 0; i < 8; ++i) {
    // A record takes 33 bytes plus its name with ";1": 33 + 219 + 2 = 254 and 33 + 127 + 2 = 162.
    // The sector adds up as 68 + 7 * 254 + 162 + 40 = 2048, so changing either length moves the
    // archive's record off the edge.
    const std::size_t length = i < 7 ? 219 : 127;  // names of an odd length take no pad byte
    std::string name = "F" + std::to_string(i);
    name.resize(length, 'X');
    files.push_back({"MEDIA/" + name, Bytes(10, static_cast<std::uint8_t>(i))});
  }
}

LaidOut Single(std::string path, const Bytes& bytes) { return {path, {{path, Text(bytes)}}}; }

// A Nero image of 100 sectors of audio, then the 2048-byte sectors of `iso`: only the track
// table finds them.
Bytes NeroAfterAudio(const Bytes& iso, bool version2, bool disc_at_once) {
  // The audio takes 235200 bytes, which is no multiple of 2048, so the volume is not aligned for a
  // reader that takes the file as plain 2048-byte sectors.
  Bytes data(100 * 2352, 0);
  testkit::AppendBytes(data, iso);
  return testkit::NeroImage(data,
                            {{2352, 0, 100 * 2352, true}, {2048, 100 * 2352, iso.size(), false}},
                            version2, disc_at_once);
}

// Sets both halves of a both-endian 32-bit field.
void PutBoth32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  testkit::PutU32(bytes, at, value);
  // The second half holds the same value with its high byte first: 16 is stored as 10 00 00 00 00
  // 00 00 10. Keeping the halves equal means a case tests the value itself, while cases about
  // disagreeing fields change one half alone.
  for (int i = 0; i < 4; ++i)
    bytes[at + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The image with the Joliet tree's root broken by `damage`, as a plain image file.
std::function<LaidOut(const DiscImageBytes&)> BrokenJoliet(
    std::function<void(DiscImageBytes&)> damage) {
  // `damage` is captured by value because the returned function outlives this call, and the image
  // is copied because the caller's is const.
  return [damage](const DiscImageBytes& i) {
    DiscImageBytes broken = i;
    damage(broken);
    return Single("/cd.iso", broken.bytes);
  };
}

// Records of the Joliet tree have keys that begin with "J:", and the bare prefix is its root. The
// image must have been made with `joliet` set, or there is no such key.
std::size_t JolietRootSector(const DiscImageBytes& i) {
  return testkit::ReadU32(i.bytes, i.records.at("J:") + RecordField::kExtentLe);
}

// Serves for other control files too: the CloneCD, Alcohol and cdrdao cases pass theirs as `cue`.
// The control file is the path given to Korvane, and the data file has to be found from it.
LaidOut WithCue(std::string cue, std::string cue_text, std::string bin, const Bytes& bytes) {
  return {cue, {{cue, std::move(cue_text)}, {std::move(bin), Text(bytes)}}};
}

// The same files run as a plain folder supply the expected lines and output, so no expected text
// is written out here and a change to the console wording needs no change in this test.
TEST(DiscImageRun, EveryLayoutGivesTheFolderLinesAndFiles) {
  using testkit::RawLayout;
  using testkit::RawSectors;
  const LayoutCase cases[] = {
      {"iso", [](const DiscImageBytes& i) { return Single("/cd.iso", i.bytes); }},
      {"joliet", [](const DiscImageBytes& i) { return Single("/cd.iso", i.bytes); }, true},
      {"multi-extent archive", [](const DiscImageBytes& i) { return Single("/x", i.bytes); }, false,
       2048},
      {"the exact spelling before the folded ones",
       [](const DiscImageBytes& i) { return Single("/cd.iso", i.bytes); }, false, 0xFFFFF800u,
       "a.gjd 1\n", true},
      {"of folded spellings the first in byte order",
       [](const DiscImageBytes& i) { return Single("/cd.iso", i.bytes); }, false, 0xFFFFF800u,
       "a.Gjd 1\n", true},
      {"mode 1",
       [](const DiscImageBytes& i) {
         return Single("/cd.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"mode 2 form 1",
       [](const DiscImageBytes& i) {
         return Single("/cd.img", RawSectors(i.bytes, RawLayout::kMode2Form1));
       },
       true},
      {"subchannel",
       [](const DiscImageBytes& i) {
         return Single("/cd.img", RawSectors(i.bytes, RawLayout::kMode1Subchannel));
       }},
      {"cue mode 1",
       [](const DiscImageBytes& i) {
         return WithCue("/d/cd.cue", testkit::CueSheet("cd.bin", "MODE1/2352"), "/d/cd.bin",
                        RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue mode 2, file spelled otherwise",
       [](const DiscImageBytes& i) {
         // The sheet says CD.BIN and the host holds cd.bin, so the lookup has to ignore case.
         return WithCue("/d/cd.cue", testkit::CueSheet("CD.BIN", "MODE2/2352"), "/d/cd.bin",
                        RawSectors(i.bytes, RawLayout::kMode2Form1));
       }},
      {"cue mode 1/2048, relative path",
       [](const DiscImageBytes& i) {
         LaidOut laid = WithCue("/out/cd.cue", testkit::CueSheet("cd.iso", "mode1/2048"),
                                "/out/cd.iso", i.bytes);
         // Given relative to /out, the current folder. The image thus lies among the outputs,
         // which is why the check for extra files below allows what was there before the run.
         laid.path = "cd.cue";
         return laid;
       }},
      {"cue with an audio track first, in a file of its own",
       [](const DiscImageBytes& i) {
         // tune.wav is never laid out: a missing audio file must not stop the data track from
         // being found. INDEX 01 at 00:02:00 puts the volume 150 sectors into cd.bin, which is the
         // filler added below.
         const std::string cue =
             "REM made by hand\r\nFILE \"tune.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n"
             "    INDEX 01 00:00:00\r\nFILE \"cd.bin\" BINARY\r\n  TRACK 02 MODE1/2352\r\n"
             "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n";
         Bytes bin(150 * 2352, 0);  // two seconds of pregap
         testkit::AppendBytes(bin, RawSectors(i.bytes, RawLayout::kMode1));
         return WithCue("/d/cd.cue", cue, "/d/cd.bin", bin);
       }},
      {"cue after a byte-order mark",
       [](const DiscImageBytes& i) {
         return WithCue("/d/cd.cue", "\xEF\xBB\xBF" + testkit::CueSheet("cd.bin", "MODE1/2352"),
                        "/d/cd.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue naming a file in a sub-folder, spelled otherwise",
       [](const DiscImageBytes& i) {
         // Folder and file name both differ in case from the sheet, so each part of the path has
         // to be matched without regard to case.
         return WithCue("/d/cd.cue", testkit::CueSheet("bin/Track 01.bin", "MODE1/2352"),
                        "/d/BIN/track 01.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue naming a file in a sub-folder with backslashes",
       [](const DiscImageBytes& i) {
         return WithCue("/d/cd.cue", testkit::CueSheet("bin\\x\\Track 01.bin", "MODE1/2352"),
                        "/d/bin/x/Track 01.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue naming a file in a folder beside its own",
       [](const DiscImageBytes& i) {
         // The path leaves the sheet's own folder, so the name must be resolved from /d and not
         // reduced to its last part.
         return WithCue("/d/cd.cue", testkit::CueSheet("../img/cd.bin", "MODE1/2352"),
                        "/img/cd.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue naming an absolute path, another disc of that name beside it",
       [](const DiscImageBytes& i) {
         LaidOut laid = WithCue("/d/cd.cue", testkit::CueSheet("/img/cd.bin", "MODE1/2352"),
                                "/img/cd.bin", RawSectors(i.bytes, RawLayout::kMode1));
         std::vector<testkit::DiscEntry> other_files = SampleFiles();
         // Relies on the archive being the last of SampleFiles. Were /d/cd.bin read instead of
         // /img/cd.bin, the extracted files would hold 0x33 and differ from the folder run.
         other_files.back().bytes.assign(kArchiveSize, 0x33);  // the other disc's archive
         const DiscImageBytes other = testkit::MakeDiscImage(other_files);
         laid.files.emplace_back("/d/cd.bin", Text(RawSectors(other.bytes, RawLayout::kMode1)));
         return laid;
       }},
      {"cue naming absolute paths of another computer: the files beside it",
       [](const DiscImageBytes& i) {
         // Neither absolute folder exists on the host, and then the last part of the name is
         // looked up beside the sheet. Where the folder does exist but lacks the file, the run
         // finds nothing, as the last test of the file shows.
         return WithCue("/d/cd.cue",
                        "FILE \"C:\\Games\\tune.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n" +
                            testkit::CueSheet("/home/someone/cd.bin", "MODE1/2352"),
                        "/d/cd.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue naming a Windows path: the file beside it",
       [](const DiscImageBytes& i) {
         return WithCue("/d/cd.cue", testkit::CueSheet("D:\\Games\\cd.bin", "MODE1/2352"),
                        "/d/cd.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue with an unquoted name with blanks",
       [](const DiscImageBytes& i) {
         return WithCue(
             "/d/cd.cue",
             "FILE  My Game (disc 1).bin  BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
             "/d/My Game (disc 1).bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cue mode 2/2336",
       [](const DiscImageBytes& i) {
         // These sectors leave out the 16 bytes of sync and header, 2352 - 16 = 2336, so data
         // offsets within a sector differ from those of the raw layout.
         return WithCue("/d/cd.cue", testkit::CueSheet("cd.bin", "MODE2/2336"), "/d/cd.bin",
                        RawSectors(i.bytes, RawLayout::kMode2Form1Bare));
       },
       true},
      {"cue mode 1/2048 with its pregap in the file",
       [](const DiscImageBytes& i) {
         // The pregap is counted in the track's own sector size: two seconds are 150 sectors of
         // 2048 bytes, not of 2352.
         Bytes bin(150 * 2048, 0);
         testkit::AppendBytes(bin, i.bytes);
         return WithCue("/d/cd.cue", testkit::CueSheet("cd.iso", "MODE1/2048", "00:02:00"),
                        "/d/cd.iso", bin);
       }},
      {"rock ridge names in the records",
       [](const DiscImageBytes& i) { return Single("/cd.iso", i.bytes); }, false, 0xFFFFF800u,
       "INTRO-1.GJD 1\n", false, testkit::RockRidge::kInRecords, "INTRO-1.GJD"},
      {"rock ridge names in continuation areas, raw sectors",
       [](const DiscImageBytes& i) {
         return Single("/cd.bin", RawSectors(i.bytes, RawLayout::kMode1));
       },
       false, 0xFFFFF800u, "hallways1.gj 1\n", false, testkit::RockRidge::kInContinuations,
       "hallways1.gj"},
      {"rock ridge names before joliet ones",
       [](const DiscImageBytes& i) {
         Bytes bytes = i.bytes;  // the Joliet name of the archive is another
         // Joliet names use two bytes a character, high byte first, so the byte after kName is the
         // low half of the first letter. The Joliet tree now says "Xntro-1.Gjd", and the index
         // name is found only through Rock Ridge.
         bytes[i.records.at("J:MEDIA/Intro-1.Gjd") + RecordField::kName + 1] = 'X';
         return Single("/cd.iso", bytes);
       },
       true, 0xFFFFF800u, "Intro-1.Gjd 1\n", false, testkit::RockRidge::kInRecords, "Intro-1.Gjd"},
      {"a joliet root past the image's end: the primary names", BrokenJoliet([](DiscImageBytes& i) {
         // Sector 16777215 lies far past the end of this small image, and both halves agree, so
         // the range check is what has to turn the root down.
         PutBoth32(i.bytes, i.records.at("J:") + 2, 0x00FFFFFF);
       }),
       true},
      {"a joliet root folder zeroed: the primary names", BrokenJoliet([](DiscImageBytes& i) {
         // Blanks the first sector of the Joliet root folder and leaves its descriptor intact, so
         // the fault appears only when the folder itself is read.
         std::fill_n(i.bytes.begin() + static_cast<std::ptrdiff_t>(JolietRootSector(i) * 2048),
                     2048, 0);
       }),
       true},
      {"a joliet root at the primary descriptor: the primary names",
       BrokenJoliet([](DiscImageBytes& i) { PutBoth32(i.bytes, i.records.at("J:") + 2, 16); }),
       true},
      {"broken rock ridge entries: the primary names",
       [](const DiscImageBytes& i) {
         DiscImageBytes broken = i;
         // Every NM entry claims more bytes than its record has: none is read.
         for (const auto& [path, at] : i.records) {
           if (path.empty() || path.starts_with("J:")) continue;
           // The system use area follows the 33 fixed bytes, the name and, after a name of even
           // length, one pad byte. "A.GJD;1" has 7 characters, so it starts at 33 + 7 = 40;
           // "DIR.RL;1" has 8, so it starts at 33 + 8 + 1 = 42.
           const std::size_t use = at + 33 + i.bytes[at + 32] + (i.bytes[at + 32] % 2 == 0 ? 1 : 0);
           // Byte 2 of an entry is its length, and 250 reaches beyond the record.
           if (broken.bytes[use] == 'N') broken.bytes[use + 2] = 250;
         }
         return Single("/cd.iso", broken.bytes);
       },
       false, 0xFFFFF800u, "A.GJD 1\n", false, testkit::RockRidge::kInRecords},
      {"the archive's record ends exactly at its sector's end",
       [](const DiscImageBytes& i) {
         const std::size_t at = i.records.at("MEDIA/Z.GJD");
         // Guards the case itself: if the image writer placed records otherwise, the run could
         // still succeed without reaching the sector's edge.
         EXPECT_EQ((at + i.bytes[at]) % 2048, 0u) << "the record ends elsewhere";
         return Single("/cd.iso", i.bytes);
       },
       false, 0xFFFFF800u, "Z.GJD 1\n", false, testkit::RockRidge::kNone, "Z.GJD", true},
      {"nero, version 2, disc at once, an audio track first",
       [](const DiscImageBytes& i) {
         Bytes data(300 * 2352, 0);  // the audio track
         const Bytes raw = RawSectors(i.bytes, RawLayout::kMode1);
         testkit::AppendBytes(data, raw);
         return Single("/cd.nrg", testkit::NeroImage(data,
                                                     {{2352, 0, 300 * 2352, true},
                                                      {2352, 300 * 2352, raw.size(), false}},
                                                     true, true));
       }},
      {"nero, version 1, disc at once, 2048-byte sectors after audio",
       [](const DiscImageBytes& i) {
         return Single("/cd.nrg", NeroAfterAudio(i.bytes, false, true));
       }},
      {"nero, version 2, track at once, mode 2 form 1 after 90 sectors",
       [](const DiscImageBytes& i) {
         // The data starts behind 90 empty sectors, an offset that the track entry states as 90 *
         // 2352.
         Bytes data(90 * 2352, 0);
         const Bytes raw = RawSectors(i.bytes, RawLayout::kMode2Form1);
         testkit::AppendBytes(data, raw);
         // The .img name gives no hint of Nero, so the container has to be recognised by its
         // content.
         return Single("/x.img", testkit::NeroImage(data, {{2352, 90 * 2352, raw.size(), false}},
                                                    true, false));
       },
       true},
      {"nero, version 1, track at once, 2048-byte sectors after audio",
       [](const DiscImageBytes& i) {
         return Single("/cd.nrg", NeroAfterAudio(i.bytes, false, false));
       }},
      {"clonecd control file and its image, spelled otherwise",
       [](const DiscImageBytes& i) {
         // The control text names no image, so the name comes from game.ccd itself, and GAME.IMG
         // has to match it without regard to case.
         return WithCue("/d/game.ccd",
                        "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\n[TRACK 1]\r\n"
                        "MODE=1\r\nINDEX 1=0\r\n",
                        "/d/GAME.IMG", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"clonecd control file, its data track second",
       [](const DiscImageBytes& i) {
         // CloneCD indexes are plain sector numbers: INDEX 1=1000 matches the 1000 filler sectors,
         // with no conversion from minutes and seconds as in a cue sheet.
         Bytes img(1000 * 2352, 0);
         testkit::AppendBytes(img, RawSectors(i.bytes, RawLayout::kMode1, 1000));
         return WithCue("/d/game.ccd",
                        "[CloneCD]\n[TRACK 1]\nMODE=0\nINDEX 1=0\n[TRACK 2]\nMODE=1\n"
                        "INDEX 0=850\nINDEX 1=1000\n",
                        "/d/game.img", img);
       }},
      {"alcohol media descriptor and its data file",
       [](const DiscImageBytes& i) {
         // The data track starts at 200 * 2352 = 470400, which only the descriptor's second entry
         // tells.
         Bytes mdf(200 * 2352, 0);
         const Bytes raw = RawSectors(i.bytes, RawLayout::kMode1);
         testkit::AppendBytes(mdf, raw);
         return WithCue("/d/cd.mds",
                        Text(testkit::AlcoholDescriptor(
                            {{2352, 0, 200 * 2352, true}, {2352, 200 * 2352, raw.size(), false}})),
                        "/d/CD.MDF", mdf);
       }},
      {"alcohol media descriptor, 2048-byte sectors",
       [](const DiscImageBytes& i) {
         return WithCue("/d/cd.mds",
                        Text(testkit::AlcoholDescriptor({{2048, 0, i.bytes.size(), false}})),
                        "/d/cd.mdf", i.bytes);
       }},
      {"cdrdao table of contents and its data file",
       [](const DiscImageBytes& i) {
         // The name is followed by a length and a trailing remark, neither of which may end up in
         // it. The two agree: ten seconds are 750 sectors, and 750 * 2352 = 1764000.
         return WithCue("/d/cd.toc",
                        "CD_ROM\n\n// Track 1\nTRACK MODE1_RAW\nNO COPY\n"
                        "DATAFILE \"data.bin\" 00:10:00 // length in bytes: 1764000\n",
                        "/d/data.bin", RawSectors(i.bytes, RawLayout::kMode1));
       }},
      {"cdrdao table of contents, audio then a data track with its pregap",
       [](const DiscImageBytes& i) {
         // Only the 75 sectors of START 00:01:00 are in the file. PREGAP 00:02:00 is not stored
         // there, so adding its 150 sectors to the offset would miss the volume.
         Bytes bin(75 * 2048, 0);
         testkit::AppendBytes(bin, i.bytes);
         LaidOut laid = WithCue("/d/cd.toc",
                                "CD_ROM_XA\nTRACK AUDIO\nFILE \"tune.wav\" 0 01:00:00\n"
                                "TRACK MODE1\nPREGAP 00:02:00\nDATAFILE \"bin/cd.iso\"\n"
                                "START 00:01:00\n",
                                "/d/bin/cd.iso", bin);
         laid.files.emplace_back("/d/tune.wav", std::string(1000, 'w'));
         return laid;
       }},
      {"a bare raw image that begins with its pregap",
       [](const DiscImageBytes& i) {
         // No control file tells of the pregap, so the volume descriptor, normally in sector 16,
         // has to be found in sector 166 of the file.
         Bytes bin(150 * 2352, 0);
         testkit::AppendBytes(bin, RawSectors(i.bytes, RawLayout::kMode1));
         return Single("/cd.bin", bin);
       }},
  };
  for (const LayoutCase& c : cases) {
    // Four threads must give the same lines in the same order as one, since both runs are held to
    // the folder's text.
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      std::vector<testkit::DiscEntry> files = SampleFiles(c.index, c.twin, c.archive);
      if (c.fill_sector) FillFolderSector(files);
      const DiscImageBytes image =
          testkit::MakeDiscImage(files, c.joliet, c.most_extent, c.rock_ridge);
      const LaidOut laid = c.lay_out(image);
      // Has to come before the layout, because FolderRun resets the host.
      const ImageRun folder = FolderRun(files, laid.path, threads);
      memory::Reset();
      memory::AddFolder("/out");
      for (const auto& [path, bytes] : laid.files) memory::AddFile(path, bytes);
      // Taken with the image in place and before the run, to prove afterwards that the input files
      // are unchanged.
      const memory::Tree before = memory::Snapshot("/");
      const ImageRun run = RunOn(laid.path, threads);
      EXPECT_EQ(run.lines, folder.lines);
      for (const auto& [path, entry] : folder.out) {
        EXPECT_TRUE(run.out.contains(path) && run.out.at(path) == entry) << path;
      }
      // The reverse check: nothing extra may appear in /out, apart from image files laid there.
      // Keys of `before` start at the root, hence the added "out/".
      for (const auto& [path, entry] : run.out) {
        EXPECT_TRUE(folder.out.contains(path) || before.contains("out/" + path)) << path;
      }
      const memory::Tree after = memory::Snapshot("/");
      for (const auto& [path, entry] : before) {
        EXPECT_TRUE(after.contains(path) && after.at(path) == entry) << path;
      }
    }
  }
}

// A hostile image: the sample image broken in one place, and what each record's line must say.
struct HostileCase {
  std::string_view name;
  std::function<void(DiscImageBytes&)> damage;
  // This text and `dir` also decide how far the expected output goes: anything but "found" makes
  // it the last line, so `verdict` and `shown` no longer matter.
  std::string gjd = "found";              // the index file's line
  std::string dir = "found";              // the directory file's line
  std::string_view verdict = "finished";  // every record's
  std::string_view index = "A.GJD 1\n";
  std::string_view shown = "A.GJD";  // archive 1's name in the index
};

// The byte position of one field of a record. An empty path means the root folder's record.
std::size_t At(const DiscImageBytes& image, const std::string& path, std::size_t field) {
  return image.records.at(path) + field;
}

// Moves the archive's record to 20 bytes before its sector's end, sound records of a one-letter
// name filling the space before it, so that the record's length runs past the sector.
void MoveRecordAcrossSector(DiscImageBytes& image) {
  const std::size_t at = At(image, "MEDIA/A.GJD", 0);
  // A copy is needed because the filler records overwrite the place where the record stood.
  const Bytes record(image.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     image.bytes.begin() + static_cast<std::ptrdiff_t>(at + image.bytes[at]));
  const std::size_t end = (at / 2048 + 1) * 2048 - 20;
  for (std::size_t filler = at; filler < end;) {
    const std::size_t left = end - filler;
    // A record's length is a single byte, so long gaps are filled in steps of 255; the 34 keeps
    // room for one more smallest record after such a step. The media folder holds 68 bytes before
    // the archive, so the gap is 2028 - 68 = 1960 bytes, filled as 7 * 255 + 175.
    const std::size_t length = left > 255 + 34 ? 255 : left;
    std::fill_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(filler), length, 0);
    image.bytes[filler + RecordField::kLength] = static_cast<std::uint8_t>(length);
    image.bytes[filler + RecordField::kNameLength] = 1;
    image.bytes[filler + RecordField::kName] = 'Z';
    filler += length;
  }
  // Just the first 20 bytes fit before the boundary, and they include the length byte, which still
  // says 40.
  std::copy_n(record.begin(), 20, image.bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

// Each case states a few words, and the loop below builds the complete expected output from them.
// The same words decide which output files must exist and what they may hold.
TEST(DiscImageRun, HostileImagesGiveTheirLinesAndTouchNothingElse) {
  const auto sector = [](std::string path) {
    return [path](DiscImageBytes& i) {
      // Both halves are changed alike, so the case is about an extent out of range and not about
      // fields that disagree.
      PutBoth32(i.bytes, At(i, path, RecordField::kExtentLe), 0x00FFFFFF);
    };
  };
  // A cut image ends at byte `at`: what its line says of `what`.
  const std::string volume =
      std::to_string(testkit::MakeDiscImage(SampleFiles()).bytes.size() / 2048);
  const auto cut_at = [](std::string path, std::size_t add) {
    return [path, add](DiscImageBytes& i) {
      // With an empty path `add` is the image's whole size in bytes; otherwise it is counted from
      // the start of that file's data.
      i.bytes.resize(path.empty() ? add : i.data.at(path) + add);
    };
  };
  const auto cut_line = [&](std::string_view what, std::size_t sectors) {
    return "cannot read /cd.iso: " + std::string(what) +
           " lies past the image's end (the image is cut short: it holds " +
           std::to_string(sectors) + " of its volume's " + volume + " sectors)";
  };
  const DiscImageBytes sample = testkit::MakeDiscImage(SampleFiles());
  // Cutting at DIR.RL or 30 bytes into it leaves this same number of whole sectors. Both cases
  // name GJD.GJD in their line because it is opened first and its data lies behind the cut too.
  const std::size_t dir_sector = sample.data.at("GROOVIE/DIR.RL") / 2048;
  // The outcomes fall into groups: a volume or catalogue that cannot be accepted is "not found",
  // an archive whose name cannot be matched is "not on this CD", and an archive that is found but
  // lacks the bytes is "error copying data". Some damage, such as a folder size that is far too
  // large, must not stop the extraction.
  const HostileCase cases[] = {
      {"the image ends before the catalogues", cut_at("GROOVIE/DIR.RL", 0),
       cut_line("GROOVIE/GJD.GJD", dir_sector)},
      {"the image ends inside the directory file", cut_at("GROOVIE/DIR.RL", 30),
       cut_line("GROOVIE/GJD.GJD", dir_sector)},
      {"the image ends before the catalogue folder", cut_at("", 21 * 2048),
       cut_line("folder GROOVIE", 21)},
      {"the image ends before the root folder", cut_at("", 20 * 2048 + 100),
       cut_line("the root folder", 20)},
      {"the index file's extent lies past the image's end", sector("GROOVIE/GJD.GJD"),
       "cannot read /cd.iso: GROOVIE/GJD.GJD lies past the image's end"},
      {"the directory file's extent lies past the image's end", sector("GROOVIE/DIR.RL"), "found",
       "cannot read /cd.iso: GROOVIE/DIR.RL lies past the image's end"},
      {"the catalogue folder's extent fields disagree",
       [](DiscImageBytes& i) { i.bytes[At(i, "GROOVIE", RecordField::kExtentBe + 3)] ^= 1; },
       "not found"},
      {"the directory file's size fields disagree",
       [](DiscImageBytes& i) { i.bytes[At(i, "GROOVIE/DIR.RL", RecordField::kSizeLe)] ^= 4; },
       "found", "not found"},
      {"the archive's extent lies past the image's end", sector("MEDIA/A.GJD"), "found", "found",
       "error copying data"},
      {"the archive is cut short by its size",
       [](DiscImageBytes& i) {
         // Fifty bytes end inside even the first record, which covers 0 to 100, so all three
         // copies fail.
         PutBoth32(i.bytes, At(i, "MEDIA/A.GJD", RecordField::kSizeLe), 50);
       },
       "found", "found", "error copying data"},
      {"the image ends inside the archive",
       [](DiscImageBytes& i) { i.bytes.resize(i.data.at("MEDIA/A.GJD") + 60); }, "found", "found",
       "error copying data"},
      {"a zero length opens the catalogue folder",
       [](DiscImageBytes& i) { i.bytes[At(i, "GROOVIE/DIR.RL", RecordField::kLength)] = 0; },
       "not found"},
      {"the root folder ends inside the media folder's record",
       [](DiscImageBytes& i) {
         // The root now ends 10 bytes into the record of MEDIA. GROOVIE comes before it and is
         // still found, so the catalogues open and only the archive is lost.
         PutBoth32(i.bytes, At(i, "", RecordField::kSizeLe),
                   static_cast<std::uint32_t>(At(i, "MEDIA", 10) % 2048));
       },
       "found", "found", "not on this CD"},
      {"the archive's record runs past its sector", MoveRecordAcrossSector, "found", "found",
       "not on this CD"},
      {"a name field longer than its record",
       [](DiscImageBytes& i) { i.bytes[At(i, "MEDIA/A.GJD", RecordField::kNameLength)] = 200; },
       "found", "found", "not on this CD"},
      {"the catalogue folder is the root: a loop",
       [](DiscImageBytes& i) { PutBoth32(i.bytes, At(i, "GROOVIE", RecordField::kExtentLe), 20); },
       "not found"},
      {"the media folder is the catalogue folder",
       [](DiscImageBytes& i) {
         // The 16 bytes from byte 2 are the extent and size, each in both byte orders. MEDIA then
         // lists the catalogue files and holds no A.GJD.
         std::copy_n(i.bytes.begin() + static_cast<std::ptrdiff_t>(At(i, "GROOVIE", 2)), 16,
                     i.bytes.begin() + static_cast<std::ptrdiff_t>(At(i, "MEDIA", 2)));
       },
       "found", "found", "not on this CD"},
      {"a folder's size runs to 4 GiB",
       [](DiscImageBytes& i) {
         // The archive's record sits in the folder's first sector, so it must be found without the
         // claimed size being taken at its word.
         PutBoth32(i.bytes, At(i, "MEDIA", RecordField::kSizeLe), 0xFFFFFFFF);
       }},
      {"the archive is interleaved",
       [](DiscImageBytes& i) { i.bytes[At(i, "MEDIA/A.GJD", RecordField::kUnitSize)] = 1; },
       "found", "found", "not on this CD"},
      {"the archive is recorded as a folder",
       [](DiscImageBytes& i) { i.bytes[At(i, "MEDIA/A.GJD", RecordField::kFlags)] = 2; }, "found",
       "found", "not on this CD"},
      {"the archive's last extent never comes",
       [](DiscImageBytes& i) { i.bytes[At(i, "MEDIA/A.GJD", RecordField::kFlags)] = 0x80; }},
      {"an index name with a backslash matches no name on the image",
       [](DiscImageBytes& i) { i.bytes[At(i, "MEDIA/A.GJD", RecordField::kName + 1)] = '\\'; },
       "found", "found", "not on this CD", "A\\GJD 1\n", "A\\GJD"},
      {"an index name of .. matches no name on the image",
       [](DiscImageBytes& i) {
         // Four characters are copied without the closing NUL, and the name length is set to
         // match. Both index lines carry number 1, and the later one is the name shown.
         const char name[] = "..;1";
         i.bytes[At(i, "MEDIA/A.GJD", RecordField::kNameLength)] = 4;
         std::copy_n(name, 4,
                     i.bytes.begin() +
                         static_cast<std::ptrdiff_t>(At(i, "MEDIA/A.GJD", RecordField::kName)));
       },
       "found", "found", "not on this CD", "A.GJD 1\n.. 1\n", ".."},
      {"a name's trailing dot and version are dropped",
       [](DiscImageBytes& i) {
         const char name[] = "A.;1";
         i.bytes[At(i, "MEDIA/A.GJD", RecordField::kNameLength)] = 4;
         std::copy_n(name, 4,
                     i.bytes.begin() +
                         static_cast<std::ptrdiff_t>(At(i, "MEDIA/A.GJD", RecordField::kName)));
       },
       "found", "found", "finished", "A 1\n", "A"},
      {"the logical block size is not 2048",
       [](DiscImageBytes& i) { i.bytes[16 * 2048 + 129] = 0x02; }, "not found"},
      {"no volume descriptor", [](DiscImageBytes& i) { i.bytes[16 * 2048 + 1] = 'X'; },
       "not found"},
      {"the root record's fields disagree",
       [](DiscImageBytes& i) { i.bytes[At(i, "", RecordField::kSizeBe)] ^= 0x10; }, "not found"},
      {"an empty image", [](DiscImageBytes& i) { i.bytes.clear(); }, "not found"},
  };
  for (const HostileCase& c : cases) {
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      // Built anew for each thread count, since the damage is done in place and some of it, such
      // as a flipped bit, would undo itself the second time.
      DiscImageBytes image = testkit::MakeDiscImage(SampleFiles(c.index));
      c.damage(image);
      memory::Reset();
      memory::AddFile("/cd.iso", Text(image.bytes));
      const ImageRun run = RunOn("/cd.iso", threads);
      std::string expected =
          "Opening GJD index file /cd.iso/GROOVIE/GJD.GJD... " + std::string(c.gjd) + "\n";
      if (c.gjd == "found") {
        expected +=
            "Building GJD index... finished\nOpening directory file "
            "/cd.iso/GROOVIE/DIR.RL... " +
            std::string(c.dir) + "\n";
      }
      std::size_t finished = 0;
      if (c.gjd == "found" && c.dir == "found") {
        expected += "Extracting files on this CD... \n\n";
        for (const Piece& piece : kPieces) {
          expected += "Extracting " + Field(piece.name) + " from " + std::string(c.shown) + "... " +
                      std::string(c.verdict) + "\n";
          if (c.verdict == "finished") ++finished;
        }
        expected += "\n" + std::to_string(finished) + " files extracted\n";
      }
      // Lines before the first "Opening" are left out of the comparison. If that word were
      // missing, substr would throw and the test would fail.
      EXPECT_EQ(run.lines.substr(run.lines.find("Opening")), expected);
      // The image is the one entry expected outside /out, so a file or folder created anywhere
      // else raises the count.
      EXPECT_EQ(run.rest.size(), 1u) << run.rest.begin()->first;  // the image
      EXPECT_EQ(memory::FileBytes("/cd.iso"), Text(image.bytes));
      const Bytes archive = Archive();
      for (const Piece& piece : kPieces) {
        const std::string name(piece.name);
        // When no archive was opened, not even an empty output file may be left.
        if (c.verdict == "not on this CD" || c.gjd != "found" || c.dir != "found") {
          EXPECT_FALSE(run.out.contains(name)) << name;
          continue;
        }
        ASSERT_TRUE(run.out.contains(name)) << name;
        const std::string& bytes = run.out.at(name).bytes;
        // Holds for failed copies too: an output that could not be filled still has the full
        // length of its record.
        ASSERT_EQ(bytes.size(), piece.length) << name;
        for (std::size_t k = 0; k < bytes.size(); ++k) {
          const auto byte = static_cast<std::uint8_t>(bytes[k]);
          // A failed copy may leave zeros where data was missing, but no other foreign bytes; a
          // finished one must match the archive throughout. With the image cut 60 bytes into the
          // archive, END.RNR has no data at all and may be zeros.
          if (byte != archive[piece.offset + k] && (byte != 0 || c.verdict == "finished")) {
            ADD_FAILURE() << name << " byte " << k << " is neither the archive's nor zero";
            break;
          }
        }
      }
    }
  }
}

// Each case is a container that is recognised but cannot be used. The reason has to complete the
// first opening line, and the run has to stop there.
TEST(DiscImageRun, AContainerNotReadSaysWhatItIsAndWhatToGive) {
  const DiscImageBytes image = testkit::MakeDiscImage(SampleFiles());
  Bytes udf(20 * 2048, 0);
  // Puts the UDF marker into sector 16, where an ISO 9660 volume would have its descriptor. The
  // length is passed because the text begins with a NUL.
  std::copy_n("\0BEA01", 6, udf.begin() + 16 * 2048);
  // A Nero image whose data track lies after 100 sectors of audio: only its table finds it.
  Bytes nero_data(100 * 2352, 0);
  testkit::AppendBytes(nero_data, testkit::RawSectors(image.bytes, testkit::RawLayout::kMode1));
  Bytes cut_nero = testkit::NeroImage(nero_data, {{2352, 100 * 2352, 0, false}}, true, true);
  // The last four bytes belong to the footer's offset of the track table. The value is far beyond
  // the file whichever byte order it is read in.
  testkit::PutU32(cut_nero, cut_nero.size() - 4, 0x7FFFFFF0);  // the chunks lie past the end
  const struct {
    std::string_view name;
    std::string path;
    // The ECM case passes its length of 8 because a NUL follows the three letters and would end a
    // plain literal.
    std::vector<std::pair<std::string, std::string>> files;
    std::string line;
  } cases[] = {
      {"gzip",
       "/cd.iso.gz",
       {{"/cd.iso.gz", "\x1F\x8B\x08\0rest"}},
       "cannot read /cd.iso.gz: a gzip-compressed file; uncompress it and give the image"},
      {"zip",
       "/cd.zip",
       {{"/cd.zip", "PK\x03\x04rest"}},
       "cannot read /cd.zip: a ZIP archive; unpack it and give the image inside"},
      {"ecm",
       "/cd.bin.ecm",
       {{"/cd.bin.ecm", std::string("ECM\0rest", 8)}},
       "cannot read /cd.bin.ecm: an ECM-encoded image; decode it to a .bin and give that or its "
       ".cue"},
      {"udf only",
       "/cd.iso",
       {{"/cd.iso", Text(udf)}},
       "cannot read /cd.iso: a UDF file system without an ISO 9660 one; mount it and give the "
       "folder"},
      {"a nero footer pointing past the end",
       "/cd.nrg",
       {{"/cd.nrg", Text(cut_nero)}},
       "cannot read /cd.nrg: a Nero image whose track table cannot be read (cut short?); give an "
       ".iso or .cue of the disc instead"},
      {"a clonecd control file without its image",
       "/d/game.ccd",
       {{"/d/game.ccd", "[CloneCD]\n[TRACK 1]\nMODE=1\n"}, {"/d/other.img", Text(image.bytes)}},
       "cannot read /d/game.ccd: the data file it names, game.img, is not beside it; put it "
       "there, or give the image itself"},
      {"an alcohol descriptor whose data file holds no volume",
       "/d/cd.mds",
       {{"/d/cd.mds", Text(testkit::AlcoholDescriptor({{2048, 0, 100, false}}))},
        {"/d/cd.mdf", std::string(100 * 2048, 'x')}},
       "cannot read /d/cd.mds: none of its tracks holds an ISO 9660 volume; give an .iso or .cue "
       "of the game's disc"},
      {"a table of contents of audio alone",
       "/d/cd.toc",
       {{"/d/cd.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.wav\" 0\n"}},
       "cannot read /d/cd.toc: a table of contents without a data track read here; give an .iso "
       "or .cue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory::Reset();
    for (const auto& [path, bytes] : c.files) memory::AddFile(path, bytes);
    const ImageRun run = RunOn(c.path, 1);
    // The comparison covers the rest of the output, so a second line after the reason would fail
    // it.
    EXPECT_EQ(run.lines.substr(run.lines.find("Opening")),
              "Opening GJD index file " + c.path + "/GROOVIE/GJD.GJD... " + c.line + "\n");
    EXPECT_TRUE(run.out.empty());
  }
}

// The run writes into the folder it reads from, and a record bears the name of the image or of its
// sheet. Creating that output would destroy the input in the middle of the run, so the record has
// to fail and both files have to keep their bytes.
TEST(DiscImageRun, NoOutputReplacesTheImageOrItsCueSheet) {
  // Records named like the image files, in the image's own folder.
  const DiscImageBytes image = testkit::MakeDiscImage(SampleFiles());
  for (const std::string_view name : {"CD.BIN", "CD.CUE"}) {
    SCOPED_TRACE(name);
    Bytes directory;
    // Ten bytes from the start of the archive: sound data, so the name is the one reason for the
    // record to fail.
    testkit::AppendDirectoryRecord(directory, {0, 0, 10, 1, name});
    const DiscImageBytes renamed =
        testkit::MakeDiscImage({{"GROOVIE/GJD.GJD", BytesOf("A.GJD 1\n")},
                                {"GROOVIE/DIR.RL", directory},
                                {"MEDIA/A.GJD", Archive()}});
    const Bytes bin = testkit::RawSectors(renamed.bytes, testkit::RawLayout::kMode1);
    memory::Reset();
    memory::AddFolder("/out");
    memory::AddFile("/out/CD.BIN", Text(bin));
    memory::AddFile("/out/CD.CUE", testkit::CueSheet("CD.BIN", "MODE1/2352"));
    memory::SetCurrentFolder("/out");
    std::string lines;
    platform::Console console{&lines};
    const std::string_view arguments[] = {"CD.CUE"};
    korvane::RunKorvane(arguments, console);
    EXPECT_NE(lines.find("... error creating output file\n"), std::string::npos) << lines;
    EXPECT_EQ(memory::FileBytes("/out/CD.BIN"), Text(bin));
    EXPECT_EQ(memory::FileBytes("/out/CD.CUE"), testkit::CueSheet("CD.BIN", "MODE1/2352"));
  }
}

TEST(DiscImageRun, RawSectorsAreReadInRunsNotOneCallEach) {
  // One record of 400 sectors: a read call per sector would make 400 of them.
  constexpr std::uint32_t kSectors = 400;
  Bytes archive(std::size_t{kSectors} * 2048);
  // Fills each sector with its own number modulo 256, sector 300 with 44, so sectors joined in the
  // wrong order show in the output.
  for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<std::uint8_t>(i >> 11);
  Bytes directory;
  testkit::AppendDirectoryRecord(directory,
                                 {0, 0, static_cast<std::uint32_t>(archive.size()), 1, "BIG.ROQ"});
  const DiscImageBytes image = testkit::MakeDiscImage({{"GROOVIE/GJD.GJD", BytesOf("A.GJD 1\n")},
                                                       {"GROOVIE/DIR.RL", directory},
                                                       {"MEDIA/A.GJD", archive}});
  for (const testkit::RawLayout layout :
       {testkit::RawLayout::kMode1, testkit::RawLayout::kMode2Form1,
        testkit::RawLayout::kMode1Subchannel}) {
    memory::Reset();
    memory::AddFile("/cd.bin", Text(testkit::RawSectors(image.bytes, layout)));
    const ImageRun run = RunOn("/cd.bin", 1);
    // Ends the test on a failed run, since the lookup of BIG.ROQ below needs the file to exist.
    ASSERT_NE(run.lines.find("... finished\n"), std::string::npos) << run.lines;
    EXPECT_EQ(run.out.at("BIG.ROQ").bytes, Text(archive));
    std::size_t reads = 0;
    for (const memory::Call call : memory::Calls()) {
      if (call == memory::Call::kRead) ++reads;
    }
    // The count includes the reads of descriptors, folders and catalogues. Staying below 400 / 8 =
    // 50 means that more than eight of the record's sectors come with each call on average.
    EXPECT_LT(reads, kSectors / 8) << static_cast<int>(layout);
  }
}

TEST(DiscImageRun, AFailedReadOfTheImageCompletesTheFirstOpeningLine) {
  memory::Reset();
  memory::AddFile("/cd.iso", Text(testkit::MakeDiscImage(SampleFiles()).bytes));
  // Set after the image is added and before the run, so it is the run that meets it.
  memory::SetFaults({{{memory::Call::kRead, "cd.iso", 1}, EIO, 0}});  // the image's first read
  const ImageRun run = RunOn("/cd.iso", 1);
  // Proves that the fault was really met, and stops before front() is called on an empty list.
  ASSERT_EQ(memory::FiredFaults().size(), 1u);
  EXPECT_EQ(memory::FiredFaults().front().call, memory::Call::kRead);
  EXPECT_EQ(run.lines.substr(run.lines.find("Opening")),
            "Opening GJD index file /cd.iso/GROOVIE/GJD.GJD... cannot read /cd.iso: " +
                std::string(std::strerror(EIO)) + "\n");
  EXPECT_TRUE(run.out.empty());
}

// A cue sheet placed at /cd/cd.cue beside a good raw image, so that the sheet alone keeps the
// volume from being found.
struct CueCase {
  std::string_view name;
  std::string cue;
};

TEST(DiscImageRun, ACueSheetWithoutAReadableDataTrackFindsNoCatalogue) {
  const Bytes bin =
      testkit::RawSectors(testkit::MakeDiscImage(SampleFiles()).bytes, testkit::RawLayout::kMode1);
  // The index past the end is sector (99 * 60 + 59) * 75 + 74 = 449999. The wrong modes and sector
  // sizes are well-formed sheets that make the reader look for the volume at the wrong bytes of a
  // good file.
  const CueCase cases[] = {
      {"its file is missing", testkit::CueSheet("gone.bin", "MODE1/2352")},
      {"its absolute path's folder holds no such file, one beside it does",
       testkit::CueSheet("/other/cd.bin", "MODE1/2352")},
      {"its relative path's folder holds no such file, one beside it does",
       testkit::CueSheet("sub/cd.bin", "MODE1/2352")},
      {"only audio", "FILE \"cd.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
      {"a mode not read", testkit::CueSheet("cd.bin", "CDI/2352")},
      {"mode 2/2336 of a file of raw sectors", testkit::CueSheet("cd.bin", "MODE2/2336")},
      {"the wrong sector size", testkit::CueSheet("cd.bin", "MODE1/2048")},
      {"no INDEX 01", "FILE \"cd.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 00 00:00:00\n"},
      {"INDEX 01 past the end", "FILE cd.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 99:59:74\n"},
      {"seconds out of range", "FILE cd.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n"},
      {"it names itself", testkit::CueSheet("cd.cue", "MODE1/2352")},
  };
  for (const CueCase& c : cases) {
    SCOPED_TRACE(c.name);
    memory::Reset();
    memory::AddFile("/cd/cd.bin", Text(bin));
    memory::AddFile("/cd/cd.cue", c.cue);
    // This file and the next make the folders /other and /cd/sub exist without a cd.bin in them.
    // The image beside the sheet must then not stand in for the one named.
    memory::AddFile("/other/other.bin", Text(bin));
    memory::AddFile("/cd/sub/other.bin", Text(bin));
    const ImageRun run = RunOn("/cd/cd.cue", 1);
    EXPECT_NE(run.lines.find("/cd/cd.cue/GROOVIE/GJD.GJD... not found\n"), std::string::npos)
        << run.lines;
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
