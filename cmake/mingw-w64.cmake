# Cross build of the Windows programs with Debian's mingw-w64 (x86-64, POSIX thread model so
# std::thread and std::this_thread work). Static runtime: the programs need nothing installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RD_MINGW_PREFIX x86_64-w64-mingw32)
find_program(RD_MINGW_CXX NAMES ${RD_MINGW_PREFIX}-g++-posix ${RD_MINGW_PREFIX}-g++ REQUIRED)
find_program(RD_MINGW_CC NAMES ${RD_MINGW_PREFIX}-gcc-posix ${RD_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${RD_MINGW_CXX})
if(RD_MINGW_CC)
  set(CMAKE_C_COMPILER ${RD_MINGW_CC})
endif()
find_program(CMAKE_RC_COMPILER NAMES ${RD_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# GCC 12 warns of overlapping memcpy inside libstdc++'s string concatenation when it inlines at
# -O3 (a false positive of that compiler version, not a fault in the code being built).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
