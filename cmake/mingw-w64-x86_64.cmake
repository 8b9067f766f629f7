# Toolchain for the Windows programs: 64-bit Windows through MinGW-w64 with
# POSIX threads (std::thread and std::mutex need them).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# 64-bit on purpose: a 32-bit program on 64-bit Windows writes into System32
# through the SysWOW64 redirection, while the 64-bit service manager starts
# the image from the real System32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TG_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TG_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TG_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TG_MINGW_HOST}-windres)

# wxWidgets for Windows and GoogleTest are built once by
# `scripts/install-deps --windows` into prefixes outside the source tree.
if(NOT DEFINED TG_WINDOWS_DEPS)
  if(DEFINED ENV{TG_WINDOWS_DEPS})
    set(TG_WINDOWS_DEPS $ENV{TG_WINDOWS_DEPS})
  else()
    set(TG_WINDOWS_DEPS /opt/tessaguard-deps)
  endif()
endif()

# The prefix's name is also written in scripts/install-deps.
set(TG_WX_PREFIX ${TG_WINDOWS_DEPS}/wxmsw-3.2.2-x86_64-lean2)
set(CMAKE_FIND_ROOT_PATH /usr/${TG_MINGW_HOST} ${TG_WX_PREFIX}
                         ${TG_WINDOWS_DEPS}/googletest-x86_64)
# Programs (wx-config, the host tools) are the build machine's; libraries and
# headers only the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
