// The sample CD: four archives holding four movies (one per movie extension and sound
// variant), two music files and a handful of other resources that no extraction switch
// selects, so that choosing files by type makes a visible difference.
#include "sample_cd/sample_content.h"

#include <array>

#include "sample_cd/movie_writer.h"
#include "sample_cd/other_resources.h"

namespace sample_cd {
namespace {

constexpr int kIntroArchive = 1;
constexpr int kHallArchive = 2;
constexpr int kMusicArchive = 3;
constexpr int kMiscArchive = 5;

constexpr std::array<std::uint8_t, 8> kThemeNotes = {60, 64, 67, 72, 67, 64, 60, 55};
constexpr std::array<std::uint8_t, 6> kCellarNotes = {45, 48, 44, 47, 43, 46};

constexpr std::string_view kReadme =
    "The Eleventh Hour - sample disc\n"
    "This disc holds a few short test movies and tunes.\n";
constexpr std::string_view kCredits =
    "Pictures and sounds on this disc are generated test patterns.\n";

}  // namespace

CdLayout MakeSampleLayout() {
  CdLayout layout;
  layout.archives = {{"INTRO.GJD", kIntroArchive},
                     {"HALL.GJD", kHallArchive},
                     {"MUSIC.GJD", kMusicArchive},
                     {"MISC.GJD", kMiscArchive}};
  layout.files = {
      {"INTRO.ROQ", kIntroArchive, BuildMovie({0, 16, MovieSound::kMono})},
      {"LOGO.VDX", kIntroArchive, MakeOpaqueResource("VDX1", 3000, 1)},
      {"INTRO.GRV", kIntroArchive, MakeOpaqueResource("GRV1", 700, 2)},
      {"HALLWAY.ROQ", kHallArchive, BuildMovie({1, 20, MovieSound::kStereo})},
      {"PUZZLE.ROL", kHallArchive, BuildMovie({2, 8, MovieSound::kNone})},
      {"HALL.VDX", kHallArchive, MakeOpaqueResource("VDX1", 2500, 3)},
      {"HALL.GRV", kHallArchive, MakeOpaqueResource("GRV1", 900, 4)},
      {"THEME.XMI", kMusicArchive, MakeMusic(kThemeNotes)},
      {"CELLAR.XMI", kMusicArchive, MakeMusic(kCellarNotes)},
      {"MUSIC.TXT", kMusicArchive, MakeText("THEME plays in the hall, CELLAR below.\n")},
      {"CREDITS.RNR", kMiscArchive, BuildMovie({3, 12, MovieSound::kMixed})},
      {"README.TXT", kMiscArchive, MakeText(kReadme)},
      {"CREDITS_SAMPLE.TXT", kMiscArchive, MakeText(kCredits)},
      {"FONT.GRV", kMiscArchive, MakeOpaqueResource("GRV1", 400, 5)},
  };
  return layout;
}

}  // namespace sample_cd
