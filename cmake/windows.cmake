# What the 32-bit Windows build adds to the programs: the oldest Windows it may call into, and a
# version resource in each executable.

# Windows XP (0x0501): the system headers then hide every call that XP lacks, so that none can
# be used by mistake; tests/windows/check_imports.sh checks the linked executables as well.
set(KORVANE_WINDOWS_API 0x0501)

# Links a version resource, made from VERSION, into the program TARGET; NAME is its file name
# without .exe and DESCRIPTION the line Explorer shows for it.
function(korvane_version_resource target name description)
  set(KORVANE_RC_NAME ${name})
  set(KORVANE_RC_DESCRIPTION ${description})
  set(rc ${PROJECT_BINARY_DIR}/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
