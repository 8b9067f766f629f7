# The Windows programs, cross-compiled with MinGW-w64 (configure with
# -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake) and tested under Wine.
# Nothing of the Linux tree's machine layer (wincompat), SQLite, OpenSSL,
# libcap or ICU goes into a Windows program: they speak to Windows itself.
#
# The build machine's tools (the signer that makes the identity, the
# time-stamp responder) are built for the build machine first, as a project
# of their own in build-windows/host.

include(ExternalProject)

set(TG_HOST_BIN ${CMAKE_BINARY_DIR}/host/bin)
ExternalProject_Add(tg_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/host
  BINARY_DIR ${CMAKE_BINARY_DIR}/host
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTG_WERROR=${TG_WERROR}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${TG_HOST_BIN}/tgsign ${TG_HOST_BIN}/tgstamp)

include(cmake/authenticode.cmake)

# Version resources: the product's name, maker and version in one header.
enable_language(RC)
configure_file(resources/windows/version_resource.h.in
               ${CMAKE_BINARY_DIR}/generated/version_resource.h @ONLY)
set(TG_RESOURCE_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)

enable_testing()
# GoogleTest for Windows: built from Debian's source by install-deps.
find_package(GTest REQUIRED)
add_subdirectory(platform)
add_subdirectory(common)
add_subdirectory(services)
add_subdirectory(services/driver/windows)
add_subdirectory(tests/windows)
