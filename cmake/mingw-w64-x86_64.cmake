# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which
# std::thread and std::mutex need). Used by scripts/windows for Qt, SQLite and QUILLAN itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# Libraries and headers come from the MinGW sysroot and the folders scripts/windows adds to
# CMAKE_PREFIX_PATH; programs (moc, rcc, uic) come from the build machine.
# scripts/windows names the folders it builds into (Qt, SQLite, GoogleTest) in QUILLAN_WINDOWS_ROOTS;
# an environment variable, so that the compiler checks CMake runs in its own projects see them too.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} $ENV{QUILLAN_WINDOWS_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests built for Windows run under Wine on this machine (Debian's launcher picks its 64-bit loader).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
