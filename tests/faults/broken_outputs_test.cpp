// The programs when their outputs fail or their folders hold traps: standard output on a full
// device, a closed pipe or past a file-size limit; copies cut off by a file-size limit; a folder,
// a FIFO or a link to an input where an output must go; output and archive names that try to
// leave their folder; special files among the catalogue files and the movies. Each case checks
// the message, the exit status, that every file reported "finished" is byte-exact and that no
// input changed.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/expander/movie_fixture.h"
#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// Writes beyond the limit fail with "File too large" instead of raising the signal. The shell's
// blocks are 512 bytes (dash) or 1024 (bash): 8 or 16 KiB.
constexpr const char* kSmallFiles = "trap '' XFSZ; ulimit -f 16";
// 512 or 1024 bytes: a few lines of a run.
constexpr const char* kTinyFiles = "trap '' XFSZ; ulimit -f 1";

class BrokenOutputs : public testing::Test {
 protected:
  void SetUp() override {
    if (RunsThroughPrefix()) GTEST_SKIP() << "needs this host's shell, pipes and special files";
    fs::create_directories(out_);
  }

  // A CD with one archive A.GJD and the given records.
  void WriteCdWith(const std::vector<Record>& records, std::string index = "A.GJD 1\n") {
    records_ = records;
    WriteCd(cd_, index, DirectoryText(records), archives_);
  }

  ProgramRun RunKorvane(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {cd_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return testkit::RunProgram(KORVANE_PATH, args, out_);
  }

  std::string Extracting(const std::string& name, const std::string& verdict,
                         const std::string& archive = "A.GJD") const {
    return "Extracting " + Field(name) + " from " + archive + "... " + verdict + "\n";
  }

  std::string Opening() const { return KorvaneOpening(cd_.string() + "/"); }

  // The lines of records whose outputs cannot be created, in this order.
  std::string NotCreatable(std::initializer_list<const char*> names) const {
    std::string lines;
    for (const char* name : names) lines += Extracting(name, "error creating output file");
    return lines;
  }

  void ExpectExactAndUnchanged(const std::string& out, const Files& cd_before) {
    ExpectFinishedFilesExact(out, records_, archives_, out_);
    EXPECT_EQ(Snapshot(cd_), cd_before);
  }

  testkit::TempDir dir_;
  fs::path cd_ = dir_.path / "cd";
  fs::path out_ = dir_.path / "out";
  Files archives_ = {{"A.GJD", "0123456789abcdef"}};
  std::vector<Record> records_;
};

TEST_F(BrokenOutputs, AFailingStandardOutputEndsEitherProgramOnStandardError) {
  WriteCdWith({{0, 4, 1, "ONE.ROQ"}});
  testkit::WriteFile(out_ / "M.ROQ", morlap_test::Movie({morlap_test::Block(0x1012, 0, {'j'})}));
  const struct {
    const char* program;
    std::vector<std::string> args;
    bool closed_pipe;
    std::string name;
  } cases[] = {
      {KORVANE_PATH, {cd_.string()}, false, "Korvane"},
      {KORVANE_PATH, {cd_.string()}, true, "Korvane"},
      {MORLAP_PATH, {"M.ROQ"}, false, "Morlap"},
      {MORLAP_PATH, {"M.ROQ"}, true, "Morlap"},
  };
  const Files before = Snapshot(dir_.path);
  for (const auto& c : cases) {
    const ProgramRun run = c.closed_pipe
                               ? RunIntoClosedPipe(c.program, c.args, out_)
                               : testkit::RunProgram(c.program, c.args, out_, "/dev/full");
    SCOPED_TRACE(std::string(c.program) +
                 (c.closed_pipe ? " into a closed pipe" : " on /dev/full"));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.name + ": cannot write to standard output: " +
                           std::strerror(c.closed_pipe ? EPIPE : ENOSPC) + "\n");
    // The first line fails, before anything is written.
    EXPECT_EQ(Snapshot(dir_.path), before);
  }
}

TEST_F(BrokenOutputs, StandardOutputFullPartWayEndsTheRunAfterExactFiles) {
  std::vector<Record> records;
  for (int i = 0; i < 40; ++i)
    records.push_back({static_cast<std::uint32_t>(i % 16), 1, 1, "F" + std::to_string(i)});
  WriteCdWith(records);
  const Files before = Snapshot(cd_);
  // Standard output goes to a file that stops growing at the limit; the copies are far smaller.
  const ProgramRun run =
      RunLimited(std::string(kTinyFiles) + "; exec >log", KORVANE_PATH, {cd_.string()}, out_);
  const std::string logged = testkit::ReadFile(out_ / "log");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, std::string("Korvane: cannot write to standard output: ") +
                         std::strerror(EFBIG) + "\n");
  ASSERT_TRUE(logged.starts_with(Opening()));
  EXPECT_NE(logged.find(Extracting("F0", "finished")), std::string::npos);
  EXPECT_EQ(logged.find(" files extracted"), std::string::npos);
  ExpectExactAndUnchanged(logged, before);
}

TEST_F(BrokenOutputs, ACopyCutOffByAFileSizeLimitIsAnErrorAndTheWalkGoesOn) {
  archives_["A.GJD"] = std::string(65536, 'x') + "tail";
  WriteCdWith(
      {{0, 65536, 1, "BIG.ROQ"}, {65536, 4, 1, "SMALL.ROQ"}, {0, 0x7FFFFFFF, 1, "HUGE.ROQ"}});
  const Files before = Snapshot(cd_);
  const ProgramRun run = RunLimited(kSmallFiles, KORVANE_PATH, {cd_.string()}, out_);
  EXPECT_EQ(run.out, Opening() + Extracting("BIG.ROQ", "error copying data") +
                         Extracting("SMALL.ROQ", "finished") +
                         Extracting("HUGE.ROQ", "error copying data") + "\n1 files extracted\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  // What was written of a cut-off copy is the start of the record's bytes, nothing else.
  const std::string big = testkit::ReadFile(out_ / "BIG.ROQ");
  EXPECT_LT(big.size(), 65536u);
  EXPECT_EQ(big, std::string(big.size(), 'x'));
  ExpectExactAndUnchanged(run.out, before);
}

TEST_F(BrokenOutputs, TrapsWhereAnOutputMustGoAreNotCreatable) {
  WriteCdWith({{0, 2, 1, "FOLDER.ROQ"},
               {0, 2, 1, "FIFO.ROQ"},
               {0, 2, 1, "ARCHIVE.ROQ"},
               {0, 2, 1, "DIRFILE.ROQ"},
               {2, 3, 1, "FINE.ROQ"}});
  fs::create_directories(out_ / "FOLDER.ROQ");
  ASSERT_EQ(::mkfifo((out_ / "FIFO.ROQ").c_str(), 0644), 0);
  fs::create_symlink(cd_ / "MEDIA" / "A.GJD", out_ / "ARCHIVE.ROQ");
  fs::create_hard_link(cd_ / "GROOVIE" / "DIR.RL", out_ / "DIRFILE.ROQ");
  const Files before = Snapshot(cd_);
  const ProgramRun run = RunKorvane();
  EXPECT_EQ(run.out, Opening() +
                         NotCreatable({"FOLDER.ROQ", "FIFO.ROQ", "ARCHIVE.ROQ", "DIRFILE.ROQ"}) +
                         Extracting("FINE.ROQ", "finished") + "\n1 files extracted\n");
  EXPECT_TRUE(fs::is_empty(out_ / "FOLDER.ROQ"));
  EXPECT_TRUE(fs::is_fifo(out_ / "FIFO.ROQ"));
  ExpectExactAndUnchanged(run.out, before);
}

TEST_F(BrokenOutputs, LinksAndInputsAtOutputNamesAreNeverWrittenThrough) {
  // Links, dangling or not, and the inputs under second names: the index (closed by the time the
  // walk starts) and an archive that no record of the run reads yet.
  archives_["B.GJD"] = "second archive";
  WriteCdWith({{0, 2, 1, "DANGLING.ROQ"},
               {0, 2, 1, "LINK.ROQ"},
               {0, 2, 1, "INDEX.ROQ"},
               {0, 2, 1, "OTHER.ROQ"},
               {2, 3, 1, "FINE.ROQ"},
               {0, 6, 2, "LAST.ROQ"}},
              "A.GJD 1\nB.GJD 2\n");
  testkit::WriteFile(dir_.path / "elsewhere", "keep");
  fs::create_symlink(dir_.path / "nowhere", out_ / "DANGLING.ROQ");
  fs::create_symlink(dir_.path / "elsewhere", out_ / "LINK.ROQ");
  fs::create_hard_link(cd_ / "GROOVIE" / "GJD.GJD", out_ / "INDEX.ROQ");
  fs::create_hard_link(cd_ / "MEDIA" / "B.GJD", out_ / "OTHER.ROQ");
  const Files before = Snapshot(cd_);
  const ProgramRun run = RunKorvane();
  EXPECT_EQ(run.out, Opening() +
                         NotCreatable({"DANGLING.ROQ", "LINK.ROQ", "INDEX.ROQ", "OTHER.ROQ"}) +
                         Extracting("FINE.ROQ", "finished") +
                         Extracting("LAST.ROQ", "finished", "B.GJD") + "\n2 files extracted\n");
  EXPECT_FALSE(fs::exists(dir_.path / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(out_ / "DANGLING.ROQ"));
  EXPECT_EQ(testkit::ReadFile(dir_.path / "elsewhere"), "keep");
  EXPECT_EQ(testkit::ReadFile(out_ / "LAST.ROQ"), "second");
  ExpectExactAndUnchanged(run.out, before);
}

TEST_F(BrokenOutputs, ARunInTheMediaFolderNeverReplacesAnArchiveALaterRecordReads) {
  archives_["B.GJD"] = "bytes of B";
  WriteCdWith({{0, 2, 1, "B.GJD"}, {0, 5, 2, "FROM-B"}}, "A.GJD 1\nB.GJD 2\n");
  const Files before = Snapshot(cd_);
  const ProgramRun run = testkit::RunProgram(KORVANE_PATH, {cd_.string()}, cd_ / "MEDIA");
  EXPECT_EQ(run.out, Opening() + Extracting("B.GJD", "error creating output file") +
                         Extracting("FROM-B", "finished", "B.GJD") + "\n1 files extracted\n");
  EXPECT_EQ(testkit::ReadFile(cd_ / "MEDIA" / "FROM-B"), "bytes");
  fs::remove(cd_ / "MEDIA" / "FROM-B");
  EXPECT_EQ(Snapshot(cd_), before);
}

TEST_F(BrokenOutputs, MorlapNeverFollowsALinkAtAFrameOrSoundName) {
  using morlap_test::Block;
  testkit::WriteFile(out_ / "M.ROQ",
                     morlap_test::Movie({Block(0x1012, 0, {'a'}), Block(0x1012, 0, {'b'}),
                                         Block(0x1020, 0, {1, 2}), Block(0x1012, 0, {'c'})}));
  testkit::WriteFile(dir_.path / "elsewhere", "keep");
  fs::create_symlink(dir_.path / "nowhere", out_ / "M#0000.jpg");
  fs::create_symlink(dir_.path / "elsewhere", out_ / "M.wav");
  const ProgramRun run = testkit::RunProgram(MORLAP_PATH, {"M.ROQ"}, out_);
  // The frame number is kept: the link blocks 0000 for every image after it too.
  EXPECT_EQ(run.out,
            "Expanding M.ROQ ...\n  Error writing JPG file\n  Error writing JPG file\n"
            "  Error writing WAV file\n  Error writing JPG file\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(fs::is_symlink(out_ / "M#0000.jpg"));
  EXPECT_FALSE(fs::exists(dir_.path / "nowhere"));
  EXPECT_EQ(testkit::ReadFile(dir_.path / "elsewhere"), "keep");
  EXPECT_FALSE(fs::exists(out_ / "M#0001.jpg"));
}

TEST_F(BrokenOutputs, NamesThatLeaveTheirFolderAreRefused) {
  // Each would land on a real place if it were followed: out/sub, MEDIA/sub and an absolute path
  // short enough for the 18-byte name field.
  const std::string absolute = "/tmp/kv" + std::to_string(::getpid() % 1000000) + ".ROQ";
  fs::create_directories(out_ / "sub");
  testkit::WriteFile(cd_ / "MEDIA" / "sub" / "B.GJD", "inner");
  WriteCdWith({{0, 2, 1, "sub/X.ROQ"}, {0, 2, 1, absolute}, {0, 2, 2, "Y.ROQ"}, {0, 2, 1, "Z.ROQ"}},
              "A.GJD 1\nsub/B.GJD 2\n");
  const Files before = Snapshot(cd_);
  const ProgramRun run = RunKorvane();
  EXPECT_EQ(run.out, Opening() + Extracting("sub/X.ROQ", "error creating output file") +
                         Extracting(absolute, "error creating output file") +
                         Extracting("Y.ROQ", "not on this CD", "sub/B.GJD") +
                         Extracting("Z.ROQ", "finished") + "\n1 files extracted\n");
  EXPECT_TRUE(fs::is_empty(out_ / "sub"));
  EXPECT_FALSE(fs::exists(absolute));
  fs::remove(absolute);
  ExpectExactAndUnchanged(run.out, before);
}

TEST_F(BrokenOutputs, SpecialCatalogueFilesAndArchivesAreNotOpened) {
  const std::string root = cd_.string() + "/";
  const std::string index_line = "Opening GJD index file " + root + "GROOVIE/GJD.GJD... ";
  const std::string banner = "Korvane -- Source file extractor for The Eleventh Hour\n\n";
  const struct {
    const char* special;  // replaced by a FIFO
    std::string out;
  } cases[] = {
      {"GROOVIE/GJD.GJD", banner + index_line + "not found\n"},
      {"GROOVIE/DIR.RL", banner + index_line + "found\nBuilding GJD index... finished\n" +
                             "Opening directory file " + root + "GROOVIE/DIR.RL... not found\n"},
      {"MEDIA/A.GJD",
       Opening() + Extracting("ONE.ROQ", "not on this CD") + "\n0 files extracted\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(cd_);
    WriteCdWith({{0, 2, 1, "ONE.ROQ"}});
    fs::remove(cd_ / c.special);
    ASSERT_EQ(::mkfifo((cd_ / c.special).c_str(), 0644), 0);
    const Files before = Snapshot(cd_);
    const ProgramRun run = RunKorvane();
    EXPECT_EQ(run.out, c.out) << c.special;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_EQ(Snapshot(cd_), before);
  }
  // A device behind an archive name is no archive either.
  fs::remove(cd_ / "MEDIA" / "A.GJD");
  fs::create_symlink("/dev/zero", cd_ / "MEDIA" / "A.GJD");
  EXPECT_EQ(RunKorvane().out,
            Opening() + Extracting("ONE.ROQ", "not on this CD") + "\n0 files extracted\n");
}

// Binds a socket at `path` and leaves it there.
void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  ASSERT_LT(name.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

TEST_F(BrokenOutputs, SpecialFilesAmongTheMoviesAreNotAccessible) {
  const Bytes movie = morlap_test::Movie({morlap_test::Block(0x1012, 0, {'j'})});
  testkit::WriteFile(out_ / "A.ROQ", movie);
  MakeSocket(out_ / "B.ROQ");
  fs::create_symlink("/dev/null", out_ / "C.ROQ");
  fs::create_symlink("nowhere", out_ / "D.ROQ");
  ASSERT_EQ(::mkfifo((out_ / "E.ROQ").c_str(), 0644), 0);
  fs::create_directories(out_ / "folder");
  fs::create_symlink("folder", out_ / "F.ROQ");
  testkit::WriteFile(out_ / "G.ROQ", movie);
  const Files before = Snapshot(out_);
  const ProgramRun run = testkit::RunProgram(MORLAP_PATH, {"*.ROQ"}, out_);
  EXPECT_EQ(run.out,
            "Expanding A.ROQ ...\n  1 video frame(s) found\n"
            "B.ROQ not accessible\nC.ROQ not accessible\nD.ROQ not accessible\n"
            "E.ROQ not accessible\n"
            "Expanding G.ROQ ...\n  1 video frame(s) found\n");
  EXPECT_EQ(run.exit_status, 0);
  Files after = before;
  after["A#0000.jpg"] = "j";
  after["G#0000.jpg"] = "j";
  EXPECT_EQ(Snapshot(out_), after);
}

}  // namespace
}  // namespace faults
