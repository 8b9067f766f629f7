# Code signing: the signed-file format library, the signer (tgsign), the
# identity that the build signs with (its settings: signing_settings.cmake),
# the trust that the program embeds, and the functions that sign built
# programs.

# The signed-file layout, shared by the signer and the verifier.
add_library(tg_signature_format STATIC ${PROJECT_SOURCE_DIR}/platform/signature_format.cpp)
target_include_directories(tg_signature_format PUBLIC ${PROJECT_SOURCE_DIR})

add_subdirectory(tools/signer)

# A signing command and a time-stamp service are the Windows build's
# (authenticode.cmake); here the signer always uses key files.
foreach(setting TG_SIGN_COMMAND TG_TIMESTAMP_URL)
  if(NOT "${${setting}}" STREQUAL "")
    message(FATAL_ERROR "${setting} is a setting of the Windows build only: the Linux build "
                        "signs with key files (TG_SIGNING_KEY, TG_TIMESTAMP_KEY).")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/signing_settings.cmake)

if(TG_DEVELOPMENT_IDENTITY)
  # Made once; a rebuilt tgsign does not make a new identity (only the
  # target-level dependency on tgsign, no file-level one).
  add_custom_command(
    OUTPUT ${_tg_key} ${_tg_cert} ${_tg_stamp_key} ${_tg_stamp_cert} ${_tg_roots}
           ${TG_SIGNING_DIR}/root-ca-key.pem
    COMMAND tgsign make-identity --publisher ${TG_PUBLISHER} ${TG_SIGNING_DIR}
    COMMENT "Making the development signing identity in ${TG_SIGNING_DIR}"
    VERBATIM)
endif()

add_custom_target(tg_signing_identity DEPENDS ${_tg_key} ${_tg_cert} ${_tg_stamp_key}
                                              ${_tg_stamp_cert} ${_tg_roots})

set(_tg_sign_arguments --key ${_tg_key} --cert ${_tg_cert} --tsa-key ${_tg_stamp_key}
                       --tsa-cert ${_tg_stamp_cert})
foreach(file IN LISTS _tg_chain)
  list(APPEND _tg_sign_arguments --chain ${file})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/timestamp_kind.cmake)
list(APPEND _tg_sign_arguments --stamp ${TG_TGSIGN_STAMP_KIND})
set_property(GLOBAL PROPERTY TG_SIGN_ARGUMENTS "${_tg_sign_arguments}")
set_property(GLOBAL PROPERTY TG_SIGNING_FILES ${_tg_key} ${_tg_cert} ${_tg_stamp_key}
                                              ${_tg_stamp_cert} ${_tg_chain})

# The trust built into the program: the roots, the publisher text and the
# driver signer's text. Each text file is rewritten only when its setting
# changes.
function(tg_write_if_changed file text)
  set(written "")
  if(EXISTS ${file})
    file(READ ${file} written)
  endif()
  if(NOT written STREQUAL text)
    file(WRITE ${file} "${text}")
  endif()
endfunction()
tg_write_if_changed(${TG_SIGNING_DIR}/publisher.txt "${TG_PUBLISHER}")
tg_write_if_changed(${TG_SIGNING_DIR}/driver-signer.txt "${TG_DRIVER_SIGNER_TEXT}")
add_library(tg_embedded_trust STATIC)
tg_embed_file(tg_embedded_trust ${_tg_roots} tg_trusted_roots_pem)
tg_embed_file(tg_embedded_trust ${TG_SIGNING_DIR}/publisher.txt tg_expected_publisher)
tg_embed_file(tg_embedded_trust ${TG_SIGNING_DIR}/driver-signer.txt tg_driver_signer)

include(${CMAKE_CURRENT_LIST_DIR}/debug_info.cmake)

# tg_sign_after_strip(TARGET): after TARGET is linked, strips it (its debug
# information kept beside it) and signs it in place. Stripping comes first
# because strip drops an appended signature.
function(tg_sign_after_strip target)
  get_property(arguments GLOBAL PROPERTY TG_SIGN_ARGUMENTS)
  add_dependencies(${target} tgsign tg_signing_identity)
  tg_strip_keeping_debug(strip $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    ${strip}
    COMMAND $<TARGET_FILE:tgsign> sign ${arguments} $<TARGET_FILE:${target}>
    COMMENT "Stripping and signing ${target}"
    VERBATIM)
endfunction()

# tg_signed_copy(NAME TARGET): build/bin/NAME, a stripped and signed copy of
# the program TARGET, made by the custom target NAME.
function(tg_signed_copy name target)
  get_property(arguments GLOBAL PROPERTY TG_SIGN_ARGUMENTS)
  get_property(files GLOBAL PROPERTY TG_SIGNING_FILES)
  set(output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${output}
    COMMAND ${CMAKE_STRIP} ${output}
    COMMAND $<TARGET_FILE:tgsign> sign ${arguments} ${output}
    DEPENDS ${target} tgsign ${files}
    COMMENT "Making ${name}: a stripped and signed copy of ${target}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${output})
  add_dependencies(${name} tg_signing_identity)
endfunction()
