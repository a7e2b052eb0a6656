# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers, the
# -posix ones the toolkit for Windows was built with (their C++ threads and
# run-time DLLs must be the same).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries, headers and packages come from the mingw sysroot and the
# toolkit's prefix (PWBATCH_WINDOWS_TOOLKIT, which scripts/windows-toolchain
# fills); programs (moc, rcc, windres) from this machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PWBATCH_WINDOWS_TOOLKIT)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${PWBATCH_WINDOWS_TOOLKIT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The toolkit's own build tools are Debian's, as when it was built.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
