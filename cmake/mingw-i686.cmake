# Cross build of 32-bit Windows console programs with MinGW-w64 (Debian's
# g++-mingw-w64-i686-win32). The programs are linked statically, so each .exe runs alone.
#
# The win32-threads runtime, not the posix-threads one: the latter's static threading library
# imports GetTickCount64, which Windows XP lacks, so XP would refuse to start the programs. The
# price is that GCC 12's std::thread, std::mutex and std::condition_variable do not exist here;
# the Win32 calls XP has (CreateThread, critical sections, events) do.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# No link time stamp in the PE header, so that two builds of one commit are byte-identical.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
