# The Linux install and its Debian package: the programs with lower-case links (korvane, morlap),
# their manual pages compressed with links of the same kind, and the package's documentation
# (copyright and changelog) where Debian keeps it.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
set(staged ${PROJECT_BINARY_DIR}/installed)

# A link NAME in the build tree pointing to TARGET, installed into DESTINATION.
function(korvane_install_link target name destination)
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${target} ${staged}/${name} SYMBOLIC)
  install(FILES ${staged}/${name} DESTINATION ${destination})
endfunction()

# A file compressed the way Debian wants it: best compression, no name and no time inside.
function(korvane_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

foreach(program Korvane Morlap)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${program}.1.in ${staged}/${program}.1 @ONLY)
  korvane_gzip(${staged}/${program}.1 ${staged}/${program}.1.gz)
  list(APPEND compressed ${staged}/${program}.1.gz)
  install(FILES ${staged}/${program}.1.gz DESTINATION ${man_dir})
  string(TOLOWER ${program} command)
  korvane_install_link(${program} ${command} ${CMAKE_INSTALL_BINDIR})
  korvane_install_link(${program}.1.gz ${command}.1.gz ${man_dir})
endforeach()

# The copyright file in Debian's machine-readable format; the MIT licence is "Expat" there.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence "${licence}")
string(STRIP "${licence}" licence)
file(WRITE ${staged}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
     "Files: *\n"
     "Copyright: 2026 The Korvane and Morlap authors\n"
     "License: Expat\n ${licence}\n")
korvane_render_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${staged}/changelog
                         ${CPACK_PACKAGE_NAME} ${KORVANE_MAINTAINER} ${PROJECT_VERSION})
korvane_gzip(${staged}/changelog ${staged}/changelog.gz)
list(APPEND compressed ${staged}/changelog.gz)
add_custom_target(compressed_documents ALL DEPENDS ${compressed})
install(FILES ${staged}/copyright ${staged}/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
