// The first data track of a cue sheet: its file, sector size and first sector.
#include "extractor/cue_sheet.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Feeds cue sheet texts to FirstDataTrack and compares the file, sector size and first sector it
// returns, or the absence of a track, with a table of cases; a second test checks the limit on the
// text's length. An expected sector is the INDEX 01 time at 75 frames a second, so 01:02:03 gives
// (60 + 2) * 75 + 3 = 4653. It counts from the start of the track's own file: b.bin gives 150
// whatever a.bin holds before it.
struct CueCase {
  std::string_view name;
  std::string text;
  std::optional<CueTrack> track;
};

// Audio tracks are passed over, but a data track that lacks INDEX 01 ends the search: the complete
// track 02 after it is not taken instead.
TEST(CueSheetTest, FindsTheFirstDataTrackOrNone) {
  // The blank between the byte-order mark and FILE also ends the hex escape, which would otherwise
  // take in the F. The NUL is appended as a character because a string built from a literal stops
  // at its first NUL.
  const CueCase cases[] = {
      {"mode 1", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       CueTrack{"game.bin", 2352, 0}},
      {"mode 2, CR LF, lower case, a name with blanks",
       "file \"my game.img\" binary\r\n\ttrack 1 mode2/2352\r\n\tindex 01 01:02:03\r\n",
       CueTrack{"my game.img", 2352, (60 + 2) * 75 + 3}},
      {"2048-byte sectors, unquoted name",
       "FILE game.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00",
       CueTrack{"game.iso", 2048, 0}},
      {"audio first, then data in a second file",
       "REM x\nFILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n"
       "FILE b.bin BINARY\nTRACK 02 MODE1/2352\nPREGAP 00:02:00\nINDEX 00 00:00:00\n"
       "INDEX 01 00:02:00\nTRACK 03 AUDIO\nINDEX 01 10:00:00\n",
       CueTrack{"b.bin", 2352, 150}},
      {"a three-digit minute", "FILE a BINARY\nTRACK 01 MODE1/2352\nINDEX 01 100:00:00\n",
       CueTrack{"a", 2352, 100 * 60 * 75}},
      {"only audio", "FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", std::nullopt},
      {"mode 2 without sync and header", "FILE a BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
       CueTrack{"a", 2336, 0}},
      {"a byte-order mark, an unquoted name with blanks",
       "\xEF\xBB\xBF FILE   My Game (1).bin \t Binary \r\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       CueTrack{"My Game (1).bin", 2352, 0}},
      {"a folder in the name, kept as written",
       "FILE \"..\\bin/Track 01.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:02:00\n",
       CueTrack{"..\\bin/Track 01.bin", 2048, 150}},
      {"a byte-order mark not at the start", "FILE a BINARY\n\xEF\xBB\xBFTRACK 01 MODE1/2352\n",
       std::nullopt},
      {"a FILE line without its type", "FILE My Game.bin\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       std::nullopt},
      {"a mode not read", "FILE a BINARY\nTRACK 01 CDI/2352\nINDEX 01 00:00:00\n", std::nullopt},
      {"a data track in a WAVE file", "FILE a WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       std::nullopt},
      {"a track before any file", "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", std::nullopt},
      {"a data track without INDEX 01, then another",
       "FILE a BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\nTRACK 02 MODE1/2352\n"
       "INDEX 01 00:00:00\n",
       std::nullopt},
      {"seconds out of range", "FILE a BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n",
       std::nullopt},
      {"frames out of range", "FILE a BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:75\n",
       std::nullopt},
      {"a time that is no time", "FILE a BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:0x:00\n",
       std::nullopt},
      {"a NUL byte: no text",
       std::string("FILE a BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n") + '\0', std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const CueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CueTrack> track = FirstDataTrack(c.text);
    // A mismatch has to end the test here, since the comparisons below dereference both optionals.
    ASSERT_EQ(track.has_value(), c.track.has_value());
    if (!track) continue;
    EXPECT_EQ(track->file, c.track->file);
    EXPECT_EQ(track->sector_bytes, c.track->sector_bytes);
    EXPECT_EQ(track->first_sector, c.track->first_sector);
  }
}

TEST(CueSheetTest, ATextLongerThanACueSheetIsNone) {
  std::string text = "FILE a BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  EXPECT_TRUE(FirstDataTrack(text).has_value());
  // Leading blanks alone do no harm, as the byte-order mark case shows, so the refusal comes from
  // the length, now past the limit by the whole sheet.
  text.insert(0, kLargestCueSheet, ' ');
  EXPECT_FALSE(FirstDataTrack(text).has_value());
}

}  // namespace
}  // namespace korvane
