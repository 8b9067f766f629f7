# Checks of the settings that a release sets (README, "For a release"). Every
# one of them is a CMake cache setting (-DNAME=VALUE); none is read from the
# environment.

# tg_refuse_environment_only(NAME...): stops when the environment holds one
# of the settings NAME with another value than the build's. A release
# engineer who exports TG_SIGNING_KEY would otherwise get a development-signed
# build without a word.
function(tg_refuse_environment_only)
  foreach(setting IN LISTS ARGN)
    if(DEFINED ENV{${setting}} AND NOT "$ENV{${setting}}" STREQUAL "${${setting}}")
      message(FATAL_ERROR
        "${setting} is set in the environment (\"$ENV{${setting}}\") but the build uses "
        "\"${${setting}}\": release settings are CMake settings only. Configure with "
        "-D${setting}=... (or unset the environment variable).")
    endif()
  endforeach()
endfunction()

# tg_c_string_literal(VAR TEXT): TEXT as the inside of a C string literal.
function(tg_c_string_literal var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# tg_certificate_display_name(CERT VAR): the certificate's subject simple
# display name, as the authenticity check reads it: the first common name,
# else organizational unit, organization, e-mail address.
function(tg_certificate_display_name cert var)
  find_program(TG_OPENSSL openssl REQUIRED)
  execute_process(
    COMMAND ${TG_OPENSSL} x509 -in ${cert} -noout -subject -nameopt sep_multiline,sname,utf8
    OUTPUT_VARIABLE subject ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "TG_SIGNING_CERT: ${cert} is no PEM certificate: ${error}")
  endif()
  string(REPLACE "\n" ";" lines "${subject}")
  foreach(attribute CN OU O emailAddress)
    foreach(line IN LISTS lines)
      if(line MATCHES "^    ${attribute}=(.*)$")
        set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${var} "" PARENT_SCOPE)
endfunction()

# tg_require_publisher_subject(CERT PUBLISHER): stops when the certificate's
# subject does not begin with the publisher text (letter case included):
# every install would then refuse the build's own service program.
function(tg_require_publisher_subject cert publisher)
  tg_certificate_display_name(${cert} name)
  string(LENGTH "${publisher}" length)
  string(SUBSTRING "${name}" 0 ${length} start)
  if(NOT start STREQUAL publisher)
    message(FATAL_ERROR
      "TG_SIGNING_CERT names \"${name}\", which does not begin with TG_PUBLISHER "
      "(\"${publisher}\"): the install would refuse every program signed with it. Set "
      "-DTG_PUBLISHER= to the certificate's name as it begins, letter case included.")
  endif()
endfunction()
