# Installation of the manual pages and readme, and the packages CPack builds from an install:
# a .deb of the Linux build, a .zip of the Windows executables.
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvane maintainers")
set(CPACK_PACKAGE_CONTACT "Korvane maintainers <maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Extract the files of The Eleventh Hour's CD and expand its movies into pictures and sound")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvane copies the resource files out of the archives of a game CD of The Eleventh Hour;\n\
Morlap writes the frames of the game's movies as JPEG files and their sound as WAV files.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/docs/README-windows.txt ${PROJECT_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/korvane.1 ${PROJECT_SOURCE_DIR}/docs/morlap.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
