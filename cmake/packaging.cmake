# Installation of the manual pages, licence, changelog and readme, and the packages CPack builds
# from an install: a .deb of the Linux build, a .zip of the Windows executables. Both are
# reproducible: every date in them is the last commit's (SOURCE_DATE_EPOCH), no build path
# reaches a binary, and tools/package.sh fixes the files' times and order.
include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)

set(KORVANE_MAINTAINER "Korvane maintainers <maintainers@example.org>")
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Korvane and Morlap authors")
set(CPACK_PACKAGE_CONTACT ${KORVANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "extract the files of The Eleventh Hour's CD and expand its movies")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvane copies the resource files out of the archives of a game CD of\n\
The Eleventh Hour, all of them or only the types chosen. Morlap writes the\n\
frames of the game's movies as JPEG files and their sound as WAV files.")
set(CPACK_STRIP_FILES ON)
# Archives whose entries are in the same order however the file system lists them.
set(CPACK_ARCHIVE_THREADS 1)

# The date every generated page carries: that of the last commit, unless SOURCE_DATE_EPOCH
# already says. Without git (an unpacked source archive) it is the day of the build.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(commit_time)
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
  endif()
endif()
string(TIMESTAMP KORVANE_MONTH "%B %Y" UTC)

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/cmake/packaging_windows.cmake)
else()
  include(${PROJECT_SOURCE_DIR}/cmake/packaging_debian.cmake)
endif()

include(CPack)
