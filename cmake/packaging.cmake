# What `cmake --install` puts beside the programs. On Linux: the manual pages, lower-case links
# to the programs and their pages (korvane, morlap; morlap-mkv has no other name), and the
# readme, licence and changelog in share/doc/korvane; the static tarball is such an install. On
# Windows: the zip's readme and licence. The Debian package installs the programs only
# (KORVANE_INSTALL_PROGRAMS_ONLY) and leaves the rest to debhelper, which takes the configured
# manual pages from the build folder.
option(KORVANE_INSTALL_PROGRAMS_ONLY
       "Install the programs alone (a distribution's tools add pages, links and documents)" OFF)

# The date every manual page carries: that of the last commit, unless SOURCE_DATE_EPOCH already
# says (dpkg-buildpackage sets it to the date of the newest debian/changelog entry). Without git
# (an unpacked source archive) it is the day of the build.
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
  return()
endif()

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/korvane)
set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
set(man_build_dir ${PROJECT_BINARY_DIR}/man)
set(links_dir ${PROJECT_BINARY_DIR}/links)

foreach(program Korvane Morlap morlap-mkv)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${program}.1.in ${man_build_dir}/${program}.1 @ONLY)
endforeach()
if(KORVANE_INSTALL_PROGRAMS_ONLY)
  return()
endif()

# A link NAME pointing to TARGET beside it, installed into DESTINATION.
function(korvane_install_link target name destination)
  file(MAKE_DIRECTORY ${links_dir})
  file(CREATE_LINK ${target} ${links_dir}/${name} SYMBOLIC)
  install(FILES ${links_dir}/${name} DESTINATION ${destination})
endfunction()

foreach(program Korvane Morlap)
  install(FILES ${man_build_dir}/${program}.1 DESTINATION ${man_dir})
  string(TOLOWER ${program} command)
  korvane_install_link(${program} ${command} ${CMAKE_INSTALL_BINDIR})
  korvane_install_link(${program}.1 ${command}.1 ${man_dir})
endforeach()
# morlap-mkv has only its lower-case name.
install(FILES ${man_build_dir}/morlap-mkv.1 DESTINATION ${man_dir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${doc_dir})
