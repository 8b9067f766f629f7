# Authenticode signing of the Windows programs with the build's identity
# (signing_settings.cmake): osslsigncode signs, and our time-stamp responder
# (tools/timestamp), started for the signing step on 127.0.0.1 only, adds the
# time-stamp of the kind that TG_TIMESTAMP_KIND names (timestamp_kind.cmake):
# the legacy counter-signature by default, or an RFC 3161 token.

find_program(TG_OSSLSIGNCODE osslsigncode REQUIRED)

# A release names its certificate authority's time-stamp service here (of
# the kind TG_TIMESTAMP_KIND says); empty: our responder, with the identity's
# time-stamp certificate.
set(TG_TIMESTAMP_URL "" CACHE STRING
    "Time-stamp service (of TG_TIMESTAMP_KIND); empty: the build's own on 127.0.0.1")
include(${CMAKE_CURRENT_LIST_DIR}/timestamp_kind.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/sign_command.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/signing_settings.cmake)
tg_refuse_environment_only(TG_TIMESTAMP_URL TG_TIMESTAMP_KIND TG_SIGN_COMMAND)
include(${CMAKE_CURRENT_LIST_DIR}/debug_info.cmake)

if(TG_DEVELOPMENT_IDENTITY)
  add_custom_command(
    OUTPUT ${_tg_key} ${_tg_cert} ${_tg_stamp_key} ${_tg_stamp_cert} ${_tg_roots}
           ${TG_SIGNING_DIR}/root-ca-key.pem
    COMMAND ${TG_HOST_BIN}/tgsign make-identity --publisher ${TG_PUBLISHER} ${TG_SIGNING_DIR}
    DEPENDS tg_host_tools
    COMMENT "Making the development signing identity in ${TG_SIGNING_DIR}"
    VERBATIM)
endif()

# osslsigncode takes the signer's certificate and the intermediates it
# carries from one file.
set(TG_AUTHENTICODE_CERTS ${TG_SIGNING_DIR}/authenticode-certs.pem)
add_custom_command(
  OUTPUT ${TG_AUTHENTICODE_CERTS}
  COMMAND ${CMAKE_COMMAND} -E cat ${_tg_cert} ${_tg_chain} > ${TG_AUTHENTICODE_CERTS}
  DEPENDS ${_tg_cert} ${_tg_chain}
  COMMENT "Collecting the certificates that signatures carry")
add_custom_target(tg_signing_identity DEPENDS ${_tg_key} ${_tg_stamp_key} ${_tg_stamp_cert}
                                              ${_tg_roots} ${TG_AUTHENTICODE_CERTS})
set(TG_TRUSTED_ROOTS_FILE ${_tg_roots})

if(TG_TIMESTAMP_URL STREQUAL "")
  set(_tg_stamped_by ${TG_HOST_BIN}/tgstamp --key ${_tg_stamp_key} --cert ${_tg_stamp_cert}
                     --timeout 120 --)
  set(_tg_stamp_url http://127.0.0.1:{port})
else()
  set(_tg_stamped_by "")
  set(_tg_stamp_url ${TG_TIMESTAMP_URL})
endif()

# tg_authenticode_sign(TARGET [COMMAND command...]): after TARGET is linked,
# strips it and signs it in place, time-stamped (sign_command.cmake: with the
# key file, TG_SIGN_COMMAND, or the COMMAND given). Our responder lives only
# as long as the signing step.
function(tg_authenticode_sign target)
  set(file $<TARGET_FILE:${target}>)
  add_dependencies(${target} tg_host_tools tg_signing_identity)
  tg_sign_steps(sign_steps ${file} $<TARGET_FILE_NAME:${target}> ${ARGN})
  tg_strip_keeping_debug(strip ${file})
  add_custom_command(TARGET ${target} POST_BUILD
    ${strip}
    ${sign_steps}
    COMMENT "Stripping, signing and time-stamping $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()
