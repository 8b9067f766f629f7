# The Windows programs, cross-compiled with MinGW-w64 (configure with
# -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake) and tested under Wine.
# Nothing of the Linux tree's machine layer (wincompat), SQLite, OpenSSL,
# libcap or ICU goes into a Windows program: they speak to Windows itself.
#
# The build machine's tools (the signer that makes the identity, the
# time-stamp responder) are built for the build machine first, as a project
# of their own in build-windows/host.

include(ExternalProject)

# Two builds of the same sources give the same bytes before signing: no link
# time in the images' headers.
add_link_options(-Wl,--no-insert-timestamp)
# One section per function and per datum, as wxWidgets for Windows is built:
# the link of tgsvc.exe keeps only what is reached (--gc-sections).
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-fdata-sections>)
# Optimised for size: nothing in the Windows programs is bound by the
# processor (they wait on the service manager, Wine and the network).
foreach(_tg_config RELEASE RELWITHDEBINFO MINSIZEREL)
  foreach(_tg_language C CXX)
    string(REGEX REPLACE "-O[23]" "-Os" CMAKE_${_tg_language}_FLAGS_${_tg_config}
           "${CMAKE_${_tg_language}_FLAGS_${_tg_config}}")
  endforeach()
endforeach()

set(TG_HOST_BIN ${CMAKE_BINARY_DIR}/host/bin)
ExternalProject_Add(tg_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/host
  BINARY_DIR ${CMAKE_BINARY_DIR}/host
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTG_WERROR=${TG_WERROR}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${TG_HOST_BIN}/tgsign ${TG_HOST_BIN}/tgstamp ${TG_HOST_BIN}/tgpack
                   ${TG_HOST_BIN}/tgicon)

include(cmake/authenticode.cmake)

# Version resources: the product's name, maker and version in one header.
enable_language(RC)
configure_file(resources/windows/version_resource.h.in
               ${CMAKE_BINARY_DIR}/generated/version_resource.h @ONLY)
set(TG_RESOURCE_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)

enable_testing()
# GoogleTest for Windows: built from Debian's source by install-deps.
find_package(GTest REQUIRED)
# The setup program, tgsvc.exe: the same sources as the Linux tree's, over
# the system's own libraries and wxWidgets for Windows (static, built by
# `scripts/install-deps --windows` into its prefix).
add_library(tg_windows_api INTERFACE)
target_link_libraries(tg_windows_api INTERFACE advapi32 ole32 oleaut32 psapi shell32 ws2_32
                                               ntdll)

find_program(TG_WX_CONFIG wx-config PATHS ${TG_WX_PREFIX}/bin NO_DEFAULT_PATH REQUIRED)
execute_process(COMMAND ${TG_WX_CONFIG} --prefix=${TG_WX_PREFIX} --static --cxxflags core,base
                OUTPUT_VARIABLE _tg_wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${TG_WX_CONFIG} --prefix=${TG_WX_PREFIX} --static --libs core,base
                OUTPUT_VARIABLE _tg_wx_libs OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(_tg_wx_cxxflags UNIX_COMMAND "${_tg_wx_cxxflags}")
separate_arguments(_tg_wx_libs UNIX_COMMAND "${_tg_wx_libs}")
# wxWidgets for the targets that ask for it; its headers are not ours to
# keep free of warnings.
add_library(tg_wx INTERFACE)
foreach(flag IN LISTS _tg_wx_cxxflags)
  if(flag MATCHES "^-I(.*)")
    target_include_directories(tg_wx SYSTEM INTERFACE ${CMAKE_MATCH_1})
  else()
    target_compile_options(tg_wx INTERFACE ${flag})
  endif()
endforeach()
# The library is built for Unicode: windows.h must see the same wherever
# both are included, whichever comes first.
target_compile_definitions(tg_wx INTERFACE UNICODE _UNICODE)
# Built without its sockets, wxWidgets includes windows.h without winsock2.h
# before it, and windows.h then brings the old winsock.h, which clashes with
# winsock2.h where our code includes it later: winsock2.h first, everywhere
# wxWidgets is seen, as wxWidgets itself does when built with sockets.
target_compile_options(tg_wx INTERFACE $<$<COMPILE_LANGUAGE:CXX>:SHELL:-include winsock2.h>)
target_link_libraries(tg_wx INTERFACE ${_tg_wx_libs})

# The payload packer is a build-machine tool from the host tools' build.
set(TG_PACKER ${TG_HOST_BIN}/tgpack)
set(TG_PACKER_DEPENDS tg_host_tools)
include(cmake/embed.cmake)
include(cmake/site_settings.cmake)
add_subdirectory(components)
add_subdirectory(platform)
add_subdirectory(common)
add_subdirectory(services)
add_subdirectory(services/driver/windows)
add_subdirectory(payload)
add_subdirectory(engine)
add_subdirectory(servicetest)
add_subdirectory(health)
add_subdirectory(report)
add_subdirectory(app)
add_subdirectory(tests/windows)
add_subdirectory(bench/windows)
