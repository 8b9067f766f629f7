# The steps that sign a built Windows program in place (authenticode.cmake):
# osslsigncode with the identity's key file, or a command of the studio's
# own (TG_SIGN_COMMAND: osslsigncode over a token's PKCS#11 module, a signing
# service's client), which keeps the key where the build cannot see it.
#
# The build runs the command as
#   <TG_SIGN_COMMAND...> FILE TIME_STAMP_URL
# and it must sign FILE in place with the certificate named by
# TG_SIGNING_CERT, time-stamped (of the kind TG_TIMESTAMP_KIND names). The URL
# is TG_TIMESTAMP_URL, or the build's own responder on 127.0.0.1 (which then
# runs only as long as the command, and answers either kind).

# strip writes the time into a PE header that it rewrites, unless
# SOURCE_DATE_EPOCH gives one: the build gives the one of its configure's
# environment, else 0 (what the link, -Wl,--no-insert-timestamp, writes), so
# two builds of the same sources strip to the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_tg_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  set(_tg_source_date_epoch 0)
endif()
# strip and objcopy run so wherever they rewrite a program (debug_info.cmake).
set(TG_PE_TOOL_ENV ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${_tg_source_date_epoch})
set(TG_STRIP ${TG_PE_TOOL_ENV} ${CMAKE_STRIP})

set(TG_SIGN_COMMAND "" CACHE STRING
    "Command (a list) that signs FILE in place, run as: COMMAND... FILE TIME_STAMP_URL; empty: osslsigncode with TG_SIGNING_KEY")

# tg_sign_steps(VAR FILE NAME [COMMAND command...]): in VAR, the
# add_custom_command steps that sign FILE (shown as NAME in its signature):
# through COMMAND when given, else through TG_SIGN_COMMAND when set, else
# with the key file.
function(tg_sign_steps var file name)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "COMMAND")
  if(NOT arg_COMMAND)
    set(arg_COMMAND ${TG_SIGN_COMMAND})
  endif()
  if(arg_COMMAND)
    set(steps COMMAND ${_tg_stamped_by} ${arg_COMMAND} ${file} ${_tg_stamp_url})
  else()
    set(steps
      COMMAND ${CMAKE_COMMAND} -E rm -f ${file}.signed
      COMMAND ${_tg_stamped_by}
              ${TG_OSSLSIGNCODE} sign -certs ${TG_AUTHENTICODE_CERTS} -key ${_tg_key} -h sha256
              -n ${name} ${TG_OSSLSIGNCODE_STAMP_SWITCH} ${_tg_stamp_url} -in ${file}
              -out ${file}.signed
      COMMAND ${CMAKE_COMMAND} -E rename ${file}.signed ${file})
  endif()
  set(${var} ${steps} PARENT_SCOPE)
endfunction()
