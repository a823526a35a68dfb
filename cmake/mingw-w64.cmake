# Cross-builds a Windows program with mingw-w64 on Debian, for the target named by the including
# toolchain file. The posix thread-model compilers are the ones GoogleTest builds with: the win32
# ones would leave winpthread (25 KB) out of the executable, but their GCC 12 runtime has no
# std::mutex, which GoogleTest needs. Everything is linked statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TAVIMO_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVIMO_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVIMO_MINGW_TARGET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAVIMO_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
