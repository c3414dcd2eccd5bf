# Fails when a README does not name the version in VERSION wherever it names one: in the
# sentence "This is version X" and in the package file names it shows.
# Run as: cmake -DREADME=README.md -DVERSION=1.2.3 -P readme_version.cmake
file(READ ${README} text)
string(REGEX MATCHALL "version [0-9]+\\.[0-9]+\\.[0-9]+|korvane[_-][0-9]+\\.[0-9]+\\.[0-9]+" named
       "${text}")
if(NOT named)
  message(FATAL_ERROR "${README} names no version")
endif()
foreach(name IN LISTS named)
  string(REGEX REPLACE "^.*[ _-]" "" version "${name}")
  if(NOT version STREQUAL VERSION)
    # NOTICE keeps the line whole, for the test that expects it.
    message(NOTICE "${README} names '${name}', but VERSION holds ${VERSION}")
    message(FATAL_ERROR "wrong version")
  endif()
endforeach()
message(STATUS "${README} names version ${VERSION} everywhere")
