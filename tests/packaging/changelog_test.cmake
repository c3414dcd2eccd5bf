# Renders a changelog of two releases with cmake/changelog.cmake and compares the result with
# the Debian changelog it must be: entries newest first, items wrapped at 80 columns with their
# semicolons kept, dates at noon UTC with the right weekday (a leap day among them), and the
# refusal of a changelog whose newest release is not the package's version.
# Run as: cmake -DSOURCE_DIR=<top of the checkout> -DWORK=<scratch folder> -P changelog_test.cmake
include(${SOURCE_DIR}/cmake/changelog.cmake)
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/CHANGELOG.md [=[
# Changes

Text before the first release is not part of any entry.

## 2.1.0 (2024-02-29)

- Morlap reads movies cut short; a warning says so, and what is there is still written
  into the frames and the sound file of that movie.
- A short item.

## 2.0.0 (2000-01-01)

- First release.
]=])
korvane_render_changelog(${WORK}/CHANGELOG.md ${WORK}/changelog demo "A Maintainer <a@example.org>"
                         2.1.0)
file(READ ${WORK}/changelog rendered)
set(expected [=[
demo (2.1.0) unstable; urgency=medium

  * Morlap reads movies cut short; a warning says so, and what is there is still
    written into the frames and the sound file of that movie.
  * A short item.

 -- A Maintainer <a@example.org>  Thu, 29 Feb 2024 12:00:00 +0000

demo (2.0.0) unstable; urgency=medium

  * First release.

 -- A Maintainer <a@example.org>  Sat, 01 Jan 2000 12:00:00 +0000
]=])
if(NOT rendered STREQUAL expected)
  message(FATAL_ERROR "rendered:\n${rendered}\nexpected:\n${expected}")
endif()

# The version check runs in a child, as it ends its CMake with an error.
file(WRITE ${WORK}/wrong_version.cmake
     "include(${SOURCE_DIR}/cmake/changelog.cmake)\n"
     "korvane_render_changelog(${WORK}/CHANGELOG.md ${WORK}/other demo \"A <a@example.org>\" 2.2.0)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/wrong_version.cmake RESULT_VARIABLE status
                ERROR_VARIABLE errors)
string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
if(status EQUAL 0 OR NOT errors MATCHES "newest release in .* is '2.1.0', not 2.2.0")
  message(FATAL_ERROR "a changelog of 2.1.0 for the version 2.2.0 was not refused: ${errors}")
endif()
message(STATUS "the changelog renders as Debian's and refuses a wrong version")
