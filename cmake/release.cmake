# Flags of the builds that are shipped: hardening of the Linux release build, and no build paths
# in any binary, so that two checkouts in different folders build byte-identical programs.

# Source paths that reach a binary (debug information, __FILE__) are written relative to the top
# of the checkout.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# The hardening Debian expects of a packaged program: checked copies where the compiler knows a
# buffer's size, and relocations resolved at start and then made read-only. _FORTIFY_SOURCE needs
# optimisation, hence Release only.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options($<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2>
                      $<$<CONFIG:Release>:-fstack-protector-strong>)
  add_link_options($<$<CONFIG:Release>:LINKER:-z,relro> $<$<CONFIG:Release>:LINKER:-z,now>)
endif()
