# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, for std::thread). The programs are linked statically: plt2dxf.exe
# runs on a bare Windows with no DLLs beside it.
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUERNEL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUERNEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUERNEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUERNEL_MINGW_PREFIX}-windres)

# Headers and libraries of the target only, Debian's and those that
# scripts/cross-libraries built into QUERNEL_CROSS_LIBRARIES (make windows
# gives it); programs (Python, Wine) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUERNEL_MINGW_PREFIX} ${QUERNEL_CROSS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# zlib too: Debian's libz.dll.a would bring zlib1.dll along.
set(ZLIB_USE_STATIC_LIBS ON)
