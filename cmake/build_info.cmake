# Writes build_info.h: the version, the platform this build runs on and the
# day it was built (honours SOURCE_DATE_EPOCH, so a package build is
# reproducible). Run at every build; the header is only rewritten when its
# text changes, so nothing recompiles on a day that nothing changed.
#   cmake -DOUT=... -DVERSION=... -DPLATFORM=... -P build_info.cmake
string(TIMESTAMP day "%d" UTC)
string(TIMESTAMP month "%B" UTC)
string(TIMESTAMP year "%Y" UTC)
math(EXPR day "${day}")  # "04" -> "4"
string(TOLOWER "${month}" month)
string(TOLOWER "${PLATFORM}" platform)
set(text "#pragma once
// Generated at build time by cmake/build_info.cmake.
#define VX_VERSION \"${VERSION}\"
#define VX_BUILD_PLATFORM \"${platform}\"
#define VX_BUILD_DATE \"${day}-${month}-${year}\"
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
