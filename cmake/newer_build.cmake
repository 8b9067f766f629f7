# A setup program of a newer version than the build's own, carrying a
# TessSvcA of a newer version: for the tests of what one game's newer
# installation meets when another game's older setup program runs. It is a
# test program only; nothing that ships is made from it.
#
# tg_newer_setup_program(TARGET SIGN_FUNCTION [EXTRA_SOURCES...])
#   Makes the programs TARGET and TARGET_TessSvcA (signed with
#   SIGN_FUNCTION, tg_sign_after_strip or tg_authenticode_sign), both built
#   with the versions below; the service is packed as TARGET's TessSvcA.exe
#   entry in the place of the pack's own (the linker takes no library member
#   for a symbol already defined, nor the build's versions).

set(TG_TEST_NEWER_VERSION_MINOR 993 CACHE STRING
    "The minor version of the newer setup program that the tests build beside the real one")
set(TG_TEST_NEWER_SERVICE_VERSION 1031 CACHE STRING
    "The TessSvcA version that the tests' newer setup program carries")

function(tg_newer_setup_program target sign)
  set(versions TG_VERSION_MINOR=${TG_TEST_NEWER_VERSION_MINOR}
               TG_SERVICE_VERSION=${TG_TEST_NEWER_SERVICE_VERSION})
  set(service ${target}_TessSvcA)
  add_executable(${service} ${PROJECT_SOURCE_DIR}/services/tess_svc_a/main.cpp
                 ${PROJECT_SOURCE_DIR}/common/build_version.cpp)
  target_compile_definitions(${service} PRIVATE ${versions})
  target_link_libraries(${service} PRIVATE tg_tess_svc_a)
  set_target_properties(${service} PROPERTIES SUFFIX ".exe")
  if(WIN32)
    target_link_options(${service} PRIVATE -static)
  endif()
  cmake_language(CALL ${sign} ${service})

  if(NOT DEFINED TG_PACKER)
    set(TG_PACKER tgpack)
    set(TG_PACKER_DEPENDS tgpack)
  endif()
  set(entry ${CMAKE_CURRENT_BINARY_DIR}/${target}/TessSvcA.exe)
  add_custom_command(
    OUTPUT ${entry}.cpp ${entry}.tgp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${target}
    COMMAND ${TG_PACKER} --symbol TessSvcA_exe --source ${entry}.cpp --entry ${entry}.tgp
            $<TARGET_FILE:${service}>
    DEPENDS ${TG_PACKER_DEPENDS} ${service}
    COMMENT "Packing the newer TessSvcA.exe"
    VERBATIM)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/app/main.cpp ${PROJECT_SOURCE_DIR}/app/setup_app.cpp
                 ${PROJECT_SOURCE_DIR}/common/build_version.cpp ${entry}.cpp ${ARGN})
  target_compile_definitions(${target} PRIVATE ${versions})
  target_link_libraries(${target} PRIVATE tg_app)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
  cmake_language(CALL ${sign} ${target})
endfunction()
