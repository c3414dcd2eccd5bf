// The concurrent walks against the serial ones: Korvane's copies on a pool and Morlap's frame
// writers must leave the very lines, failure and files the serial run leaves, on catalogues and
// movies made to show any order: duplicate and case-colliding names, names taken before the run
// (files, folders, links, an input's second name), missing archives, records past their
// archive's end, a run-wide failure part-way, a file-size limit (the full disk) and a console
// that fails at many points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "expander/morlap.h"
#include "extractor/korvane.h"
#include "tests/expander/movie_fixture.h"
#include "tests/faults/differential_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kThreadCounts[] = {2, 4, 8};

// Bytes that differ at every offset, so that a copy from the wrong place shows.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 253 + seed);
  return bytes;
}

// A small linear congruential generator: the same records on every run.
struct Numbers {
  std::uint64_t state;
  std::uint32_t Next(std::uint32_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33) % bound;
  }
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

struct CatalogueCase {
  std::string index;
  std::vector<Record> records;
  Files archives;
  std::string folder = "out";                                 // where the run happens, below top
  std::function<void(const fs::path& top)> before = nullptr;  // names taken before the run
};

World CatalogueWorld(const CatalogueCase& c) {
  return [&c](const fs::path& top) {
    WriteCd(top / "cd", c.index, DirectoryText(c.records), c.archives);
    fs::create_directories(top / c.folder);
    if (c.before) c.before(top);
    return top / c.folder;
  };
}

void ExpectCatalogueAlike(const CatalogueCase& c, const Limits& limits = {},
                          const std::vector<std::string>& args = {}) {
  const Outcome serial = RunKorvaneOn(CatalogueWorld(c), args, 1, limits);
  ASSERT_NE(serial.lines.find("Extracting files on this CD"), std::string::npos) << serial.lines;
  for (const unsigned threads : kThreadCounts) {
    ExpectSameAsSerial(serial, RunKorvaneOn(CatalogueWorld(c), args, threads, limits), threads);
  }
}

// Two archives of 1 MiB and many records of every size among them, some past their archive's
// end or pointing at a missing archive (3) or at no archive at all (9).
CatalogueCase ManyRecords(std::size_t count) {
  CatalogueCase c;
  c.index = "A.GJD 1\nB.GJD 2\nGONE.GJD 3\n";
  c.archives = {{"A.GJD", Pattern(1 << 20, 1)}, {"B.GJD", Pattern(1 << 20, 2)}};
  Numbers numbers{7};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t length = numbers.Next(4) == 0 ? numbers.Next(300000) : numbers.Next(3000);
    const std::uint32_t archive = numbers.Next(10) == 0 ? 3 + 6 * numbers.Next(2) : 1 + i % 2;
    // One record in twenty runs past its archive's end.
    const std::uint32_t room = (1u << 20) - length;
    const std::uint32_t offset =
        numbers.Next(20) == 0 ? room + 1 + numbers.Next(length + 1) : numbers.Next(room + 1);
    c.records.push_back(
        {offset, length, static_cast<std::uint16_t>(archive), "F" + std::to_string(i) + ".ROQ"});
  }
  return c;
}

TEST(ConcurrentRuns, ManyRecordsOfEverySize) { ExpectCatalogueAlike(ManyRecords(300)); }

TEST(ConcurrentRuns, DuplicateAndCaseCollidingNamesKeepTheirOrder) {
  CatalogueCase c = ManyRecords(60);
  // Each name comes back later in another case or as it was, with other bytes.
  for (std::size_t i = 0; i < 60; i += 3) {
    Record again = c.records[i];
    again.offset = (again.offset + 4099) % (1 << 20);
    again.archive = again.archive == 1 ? 2 : 1;
    if (i % 2 == 0) again.name = "f" + again.name.substr(1);
    c.records.insert(c.records.begin() + static_cast<std::ptrdiff_t>(i + 5), again);
  }
  ExpectCatalogueAlike(c);
}

TEST(ConcurrentRuns, NamesTakenBeforeTheRun) {
  CatalogueCase c = ManyRecords(80);
  c.before = [](const fs::path& top) {
    const fs::path out = top / "out";
    testkit::WriteFile(out / "F3.ROQ", "old bytes, longer than the record may be");
    testkit::WriteFile(out / "F10.ROQ", "old");
    fs::create_hard_link(out / "F10.ROQ", out / "F11.ROQ");  // replaced twice, one file
    fs::create_directories(out / "F5.ROQ");
    fs::create_symlink("nowhere", out / "F6.ROQ");
    testkit::WriteFile(top / "outside", "must stay");
    fs::create_symlink(top / "outside", out / "F7.ROQ");
    fs::create_hard_link(top / "cd" / "MEDIA" / "A.GJD", out / "F8.ROQ");
    fs::create_hard_link(top / "cd" / "GROOVIE" / "GJD.GJD", out / "F9.ROQ");
  };
  ExpectCatalogueAlike(c);
  // The traps stayed traps: the walk did not write through them, whatever the thread count.
  const Outcome run = RunKorvaneOn(CatalogueWorld(c), {}, 8, {});
  EXPECT_EQ(run.tree.at("outside"), "must stay");
  EXPECT_EQ(run.tree.at("out/F6.ROQ"), "<special>");
  EXPECT_EQ(run.tree.at("out/F8.ROQ"), c.archives.at("A.GJD"));
  EXPECT_EQ(run.tree.at("out/F9.ROQ"), c.index);
}

TEST(ConcurrentRuns, TwoNamesOfOneFileAreReplacedInOrder) {
  // Each pair of names is one file holding what the second record of the pair gives it; the first
  // record replaces it with other bytes, so the second must find those and replace them in turn.
  CatalogueCase c;
  c.index = "A.GJD 1\n";
  c.archives = {{"A.GJD", Pattern(1 << 20, 1)}};
  for (std::uint32_t i = 0; i < 40; ++i) {
    const std::string name = "T" + std::to_string(i);
    c.records.push_back({i * 7, 200000, 1, name + "A"});
    c.records.push_back({i * 5000, 3000, 1, name + "B"});
  }
  c.before = [&c](const fs::path& top) {
    for (std::uint32_t i = 0; i < 40; ++i) {
      const fs::path first = top / "out" / ("T" + std::to_string(i) + "A");
      testkit::WriteFile(first, c.archives.at("A.GJD").substr(i * 5000, 3000));
      fs::create_hard_link(first, top / "out" / ("T" + std::to_string(i) + "B"));
    }
  };
  ExpectCatalogueAlike(c);
}

TEST(ConcurrentRuns, AFileSizeLimitFailsCopiesPartWay) {
  // Like a disk that fills: copies of more than 64 KiB stop there, the walk goes on.
  ExpectCatalogueAlike(ManyRecords(200), {.file_bytes = 65536});
}

TEST(ConcurrentRuns, ARunWideFailurePartWayEndsBehindEveryEarlierRecord) {
  CatalogueCase c = ManyRecords(100);
  c.records[70].length = 0x80000000u;
  ExpectCatalogueAlike(c);
}

TEST(ConcurrentRuns, ArchivesMadeByTheRunAreReadOnceWritten) {
  // The run happens in the media folder and writes B.GJD and b.gjd itself, which later records
  // read as their archive: they must see all of it.
  CatalogueCase c = ManyRecords(40);
  c.index = "A.GJD 1\nb.gjd 2\n";
  c.archives.erase("B.GJD");
  c.folder = "cd/MEDIA";
  c.records.insert(c.records.begin() + 3, {0, 900000, 1, "B.GJD"});
  c.records.insert(c.records.begin() + 20, {5, 800000, 1, "b.gjd"});
  ExpectCatalogueAlike(c);
}

TEST(ConcurrentRuns, OutputsNamedLikeWhatTheWalkLooksUpChangeLaterLookupsInOrder) {
  // The media folder and one archive are spelled otherwise on the disk than the walk asks for.
  // Made in the CD's root, an output named MEDIA is what later lookups of the media folder find
  // (a file: their archives are not on the CD any more); made in the media folder, an output
  // named a.gjd is what later records of archive 1 read. No copy fails before them, so the walk
  // is still concurrent there.
  for (const std::string folder : {"cd", "cd/media"}) {
    SCOPED_TRACE("the run happens in " + folder);
    CatalogueCase c;
    c.index = "a.gjd 1\nB.GJD 2\n";
    c.archives = {{"A.GJD", Pattern(1 << 20, 1)}, {"B.GJD", Pattern(1 << 20, 2)}};
    for (std::uint32_t i = 0; i < 80; ++i) {
      c.records.push_back({i * 4099, 1000 + i * 37, static_cast<std::uint16_t>(1 + i % 2),
                           "F" + std::to_string(i) + ".ROQ"});
    }
    c.records.insert(c.records.begin() + 25, {7, 70000, 2, folder == "cd" ? "MEDIA" : "a.gjd"});
    c.folder = folder;
    c.before = [](const fs::path& top) { fs::rename(top / "cd" / "MEDIA", top / "cd" / "media"); };
    ExpectCatalogueAlike(c);
    // What the serial run shows, for the fixture's sake: after MEDIA no archive is found; after
    // a.gjd (70000 bytes), the later records of archive 1 past its end fail.
    const std::string lines = RunKorvaneOn(CatalogueWorld(c), {}, 1, {}).lines;
    const std::size_t made = lines.find(folder == "cd" ? "Extracting MEDIA" : "Extracting a.gjd");
    ASSERT_NE(made, std::string::npos);
    const std::string_view before(lines.data(), made);
    EXPECT_EQ(Count(std::string(before), "not on this CD") + Count(std::string(before), "error"),
              0u);
    EXPECT_GT(Count(lines.substr(made), folder == "cd" ? "not on this CD" : "error copying data"),
              20u);
  }
}

TEST(ConcurrentRuns, AnArchiveThatLinksToAnEarlierOutputIsReadOnceWritten) {
  // MEDIA/L.GJD leads to the output folder's FOO, which is not there when the run begins: the
  // first record writes it, the second reads from it.
  CatalogueCase c;
  c.index = "A.GJD 1\nL.GJD 2\n";
  c.archives = {{"A.GJD", Pattern(1 << 20, 1)}};
  c.records = {{0, 1 << 20, 1, "FOO"}, {4096, 70000, 2, "BAR"}};
  for (std::uint32_t i = 0; i < 30; ++i) {
    c.records.push_back(
        {i * 1000, 5000, static_cast<std::uint16_t>(1 + i % 2), "F" + std::to_string(i) + ".ROQ"});
  }
  c.before = [](const fs::path& top) {
    fs::create_symlink("../../out/FOO", top / "cd" / "MEDIA" / "L.GJD");
  };
  ExpectCatalogueAlike(c);
  const Outcome serial = RunKorvaneOn(CatalogueWorld(c), {}, 1, {});
  EXPECT_NE(serial.lines.find(" from L.GJD... finished"), std::string::npos) << serial.lines;
}

// The outputs of a first run into the same folder, made by a serial run of the same CD before the
// run that is compared.
void RunOnceBefore(const fs::path& top, const std::string& folder) {
  const fs::path before = fs::current_path();
  fs::current_path(top / folder);
  std::string lines;
  platform::Console console{&lines};
  const std::string root = (top / "cd").string();
  const std::vector<std::string_view> words = {root};
  korvane::CopyPlan plan;
  korvane::RunKorvane(words, console, plan);
  fs::current_path(before);
}

TEST(ConcurrentRuns, ASecondRunIntoTheSameFolderIsTheSerialSecondRun) {
  CatalogueCase c = ManyRecords(200);
  c.before = [](const fs::path& top) { RunOnceBefore(top, "out"); };
  ExpectCatalogueAlike(c);
  // Part-way, some files of another CD stand at the names: shorter, longer, other bytes.
  CatalogueCase other = ManyRecords(200);
  other.before = [](const fs::path& top) {
    RunOnceBefore(top, "out");
    testkit::WriteFile(top / "out" / "F7.ROQ", "shorter");
    testkit::WriteFile(top / "out" / "F40.ROQ", Pattern(400000, 9));
    const std::string f90 = testkit::ReadFile(top / "out" / "F90.ROQ");
    if (!f90.empty()) testkit::WriteFile(top / "out" / "F90.ROQ", Pattern(f90.size(), 4));
  };
  ExpectCatalogueAlike(other);
  // A run-wide failure part-way: no file after it is touched, whatever was done ahead.
  CatalogueCase failing = ManyRecords(200);
  failing.before = [](const fs::path& top) {
    RunOnceBefore(top, "out");
    testkit::WriteFile(top / "out" / "F150.ROQ", "not to be touched");
  };
  failing.records[120].length = 0x80000000u;
  ExpectCatalogueAlike(failing);
  const Outcome run = RunKorvaneOn(CatalogueWorld(failing), {}, 8, {});
  EXPECT_EQ(run.tree.at("out/F150.ROQ"), "not to be touched");
}

TEST(ConcurrentRuns, AConsoleFailingAnywhereLeavesWhatTheSerialRunLeaves) {
  const CatalogueCase c = ManyRecords(60);
  const std::size_t whole = RunKorvaneOn(CatalogueWorld(c), {}, 1, {}).lines.size();
  ASSERT_GT(whole, 2000u);
  for (std::size_t bytes = 0; bytes < whole; bytes += whole / 37 + 1) {
    SCOPED_TRACE("a console of " + std::to_string(bytes) + " bytes");
    const Outcome serial = RunKorvaneOn(CatalogueWorld(c), {}, 1, {.console_bytes = bytes});
    EXPECT_EQ(serial.failure, "the console failed");
    for (const unsigned threads : kThreadCounts) {
      ExpectSameAsSerial(
          serial, RunKorvaneOn(CatalogueWorld(c), {}, threads, {.console_bytes = bytes}), threads);
    }
  }
}

// A movie of `frames` images of many sizes, with sound blocks of both kinds, skipped and
// header-only blocks and a few malformed IDs among them; `large` images of 100 KiB come near the
// end, each after a sound block of over 1 MiB (too large to hand to a writer), and `cut` bytes
// are cut off the end.
testkit::Bytes LongMovie(std::size_t frames, std::size_t large, std::size_t cut, unsigned seed) {
  using morlap_test::Block;
  Numbers numbers{seed};
  std::vector<testkit::Bytes> blocks;
  for (unsigned i = 0; i < frames; ++i) {
    const bool big = i + large >= frames;
    if (big) {
      const std::string long_sound = Pattern((std::size_t{1} << 20) + 2 * (i % 2) + 2, seed + i);
      blocks.push_back(Block(i % 2 == 0 ? 0x1020 : 0x1021, 0x4567, morlap_test::Text(long_sound)));
    }
    const std::string image = Pattern(big ? 100000 : 10 + numbers.Next(6000), seed + i);
    // Every seventh image, the first among them, is warned about first (a malformed high byte of
    // its ID).
    blocks.push_back(Block(i % 7 == 0 ? 0x3312 : 0x1012, 0, morlap_test::Text(image)));
    const std::uint32_t kind = numbers.Next(8);
    const std::string sound = Pattern(2 * numbers.Next(900), seed * 7 + i);
    if (kind < 3)
      blocks.push_back(Block(kind == 0 ? 0x1020 : 0x1021, 0x8123, morlap_test::Text(sound)));
    if (kind == 3) blocks.push_back(Block(0x1055, 0, morlap_test::Text("skipped")));
    if (kind == 4) blocks.push_back(Block(0x2030, 0, {}));
  }
  testkit::Bytes movie = morlap_test::Movie(blocks);
  movie.resize(movie.size() - cut);
  return movie;
}

struct MovieCase {
  std::vector<std::pair<std::string, testkit::Bytes>> movies;
  std::function<void(const fs::path& folder)> before = nullptr;
};

World MovieWorld(const MovieCase& c) {
  return [&c](const fs::path& top) {
    const fs::path folder = top / "movies";
    fs::create_directories(folder);
    for (const auto& [name, bytes] : c.movies) testkit::WriteFile(folder / name, bytes);
    if (c.before) c.before(folder);
    return folder;
  };
}

// Returns the serial run, for the checks that the fixture shows what it is meant to.
Outcome ExpectMoviesAlike(const MovieCase& c, const Limits& limits = {}) {
  const Outcome serial = RunMorlapOn(MovieWorld(c), {"*.ROQ"}, 1, limits);
  EXPECT_NE(serial.lines.find("Expanding "), std::string::npos) << serial.lines;
  for (const unsigned threads : kThreadCounts) {
    ExpectSameAsSerial(serial, RunMorlapOn(MovieWorld(c), {"*.ROQ"}, threads, limits), threads);
  }
  return serial;
}

MovieCase ThreeMovies() {
  return {{{"A.ROQ", LongMovie(150, 0, 0, 1)},
           {"B.ROQ", LongMovie(40, 3, 0, 2)},
           {"C.ROQ", LongMovie(60, 0, 5000, 3)}}};
}

TEST(ConcurrentRuns, MoviesOfManyFramesAndSounds) { ExpectMoviesAlike(ThreeMovies()); }

TEST(ConcurrentRuns, FrameAndSoundNamesTakenBeforeTheRun) {
  // A frame that cannot be created keeps its number, so every later frame of that movie fails
  // too: A from 140 on (a folder), B from 7 on (a dangling link), C from 2 on (the movie itself).
  MovieCase c = ThreeMovies();
  c.before = [](const fs::path& folder) {
    testkit::WriteFile(folder / "A#0100.jpg", "an old frame, longer than the new one");
    testkit::WriteFile(folder / "B#0000.jpg", "the first frame, warned about, exists");
    fs::create_directories(folder / "A#0140.jpg");
    fs::create_symlink("nowhere", folder / "B#0007.jpg");
    fs::create_hard_link(folder / "C.ROQ", folder / "C#0002.jpg");
    testkit::WriteFile(folder / "A.wav", "an old sound file");
    testkit::WriteFile(folder / "outside", "must stay");
    fs::create_symlink(folder / "outside", folder / "B.wav");
  };
  const Outcome serial = ExpectMoviesAlike(c);
  EXPECT_EQ(Count(serial.lines, "  Error writing JPG file\n"), 10u + 33u + 58u);
  EXPECT_GT(Count(serial.lines, "  Error writing WAV file\n"), 0u);  // B.wav is a link
  const Outcome run = RunMorlapOn(MovieWorld(c), {"*.ROQ"}, 4, {});
  EXPECT_EQ(run.tree.at("movies/outside"), "must stay");
  EXPECT_EQ(run.tree.at("movies/B#0007.jpg"), "<special>");
  EXPECT_EQ(run.tree.at("movies/C#0002.jpg"), run.tree.at("movies/C.ROQ"));
  EXPECT_TRUE(run.tree.at("movies/A.wav").starts_with("RIFF"));
}

TEST(ConcurrentRuns, ASecondRunOfTheSameMoviesIsTheSerialSecondRun) {
  MovieCase c = ThreeMovies();
  c.before = [](const fs::path& folder) {
    std::string lines;
    platform::Console console{&lines};
    const std::string pattern = (folder / "*.ROQ").string();
    const std::vector<std::string_view> words = {pattern};
    morlap::RunMorlap(words, console, 1u);
    // One frame of other bytes, one cut short, one grown: replaced at their turn.
    testkit::WriteFile(folder / "A#0010.jpg", "other bytes");
    const std::string frame = testkit::ReadFile(folder / "B#0003.jpg");
    testkit::WriteFile(folder / "B#0003.jpg", frame.substr(0, frame.size() / 2));
    testkit::WriteFile(folder / "C#0020.jpg", testkit::ReadFile(folder / "C#0020.jpg") + "x");
    // A sound file far longer than the new one: what stood past the new samples goes.
    testkit::WriteFile(folder / "B.wav", Pattern(std::size_t{12} << 20, 5));
  };
  const Outcome serial = ExpectMoviesAlike(c);
  const MovieCase fresh = ThreeMovies();
  const std::string wav = RunMorlapOn(MovieWorld(fresh), {"*.ROQ"}, 1, {}).tree.at("movies/B.wav");
  EXPECT_EQ(serial.tree.at("movies/B.wav"), wav);
  // A console failing part-way leaves what the serial second run leaves, the sound file cut to
  // the samples written before the failing line.
  const std::size_t whole = serial.lines.size();
  for (std::size_t bytes = whole / 11; bytes < whole; bytes += whole / 11 + 1) {
    SCOPED_TRACE("a console of " + std::to_string(bytes) + " bytes");
    const Outcome cut = RunMorlapOn(MovieWorld(c), {"*.ROQ"}, 1, {.console_bytes = bytes});
    EXPECT_EQ(cut.failure, "the console failed");
    // B's sound file, once begun, holds the start of its new samples and nothing of the old file.
    const std::string& left = cut.tree.at("movies/B.wav");
    if (cut.lines.find("Expanding B.ROQ") != std::string::npos) {
      ASSERT_LE(left.size(), wav.size());
      EXPECT_EQ(left.substr(44), wav.substr(44, left.size() - 44));
    }
    for (const unsigned threads : kThreadCounts) {
      ExpectSameAsSerial(
          cut, RunMorlapOn(MovieWorld(c), {"*.ROQ"}, threads, {.console_bytes = bytes}), threads);
    }
  }
}

TEST(ConcurrentRuns, AFileSizeLimitFailsSoundAndFramesPartWay) {
  // The sound files pass 64 KiB part-way; B's large frames cannot be written, which ends the run.
  const Outcome serial = ExpectMoviesAlike(ThreeMovies(), {.file_bytes = 65536});
  EXPECT_TRUE(serial.failure.starts_with("cannot write ")) << serial.failure;
  EXPECT_GT(Count(serial.lines, "  Error writing WAV file\n"), 0u);
}

TEST(ConcurrentRuns, AConsoleFailingAnywhereInAMovieLeavesWhatTheSerialRunLeaves) {
  const MovieCase c = {{{"A.ROQ", LongMovie(120, 0, 3000, 5)}}};
  const std::size_t whole = RunMorlapOn(MovieWorld(c), {"*.ROQ"}, 1, {}).lines.size();
  ASSERT_GT(whole, 300u);
  for (std::size_t bytes = 0; bytes < whole; bytes += whole / 29 + 1) {
    SCOPED_TRACE("a console of " + std::to_string(bytes) + " bytes");
    const Outcome serial = RunMorlapOn(MovieWorld(c), {"*.ROQ"}, 1, {.console_bytes = bytes});
    EXPECT_EQ(serial.failure, "the console failed");
    for (const unsigned threads : kThreadCounts) {
      ExpectSameAsSerial(serial,
                         RunMorlapOn(MovieWorld(c), {"*.ROQ"}, threads, {.console_bytes = bytes}),
                         threads);
    }
  }
}

}  // namespace
}  // namespace faults
