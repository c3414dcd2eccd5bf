# No build paths in any binary, so that two checkouts in different folders build byte-identical
# programs: source paths that reach a binary (debug information, __FILE__) are written relative
# to the top of the checkout. The hardening flags of the shipped Linux builds come from
# dpkg-buildflags (debian/rules, and tools/package.sh for the static tarball).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
