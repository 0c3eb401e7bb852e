# Cross-builds wlandec.dll for 32-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-i686):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The win32 thread model is preferred: with it the C++ runtime needs no
# winpthread DLL. The C and C++ runtimes are linked in statically
# (src/CMakeLists.txt), so the DLL imports only Windows system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(WLANDEC_MINGW_TRIPLE i686-w64-mingw32)
find_program(WLANDEC_MINGW_CC NAMES ${WLANDEC_MINGW_TRIPLE}-gcc-win32 ${WLANDEC_MINGW_TRIPLE}-gcc REQUIRED)
find_program(WLANDEC_MINGW_CXX NAMES ${WLANDEC_MINGW_TRIPLE}-g++-win32 ${WLANDEC_MINGW_TRIPLE}-g++ REQUIRED)
find_program(WLANDEC_MINGW_RC NAMES ${WLANDEC_MINGW_TRIPLE}-windres)
set(CMAKE_C_COMPILER ${WLANDEC_MINGW_CC})
set(CMAKE_CXX_COMPILER ${WLANDEC_MINGW_CXX})
if(WLANDEC_MINGW_RC)
  set(CMAKE_RC_COMPILER ${WLANDEC_MINGW_RC})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${WLANDEC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine on the build machine.
find_program(WLANDEC_WINE NAMES wine)
if(WLANDEC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WLANDEC_WINE})
endif()
