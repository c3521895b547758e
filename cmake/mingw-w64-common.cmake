# What the two Windows toolchain files share (mingw-w64-x86_64.cmake for
# 64-bit, mingw-w64-i686.cmake for 32-bit Windows); they set
# CMAKE_SYSTEM_PROCESSOR and VX_MINGW_TRIPLE first. The -posix compilers
# are used because the win32 thread model has no std::thread. Libraries and packages are looked up only under the target
# roots (the MinGW sysroot and anything given in CMAKE_PREFIX_PATH, e.g. a
# Qt built for Windows); programs that run during the build come from the host.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VX_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VX_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# A library built for Windows (e.g. Qt), given in CMAKE_PREFIX_PATH, is a
# target root too.
set(CMAKE_FIND_ROOT_PATH /usr/${VX_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs run by tests go through Wine.
find_program(VX_WINE wine)
if(VX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VX_WINE})
endif()
