# The signing identity's settings, shared by the Linux and the Windows trees.
#
# Unless cache settings name a real identity, the build makes a development
# one in <build>/signing/ (no key is ever kept in the source tree). A real
# identity is named with TG_SIGNING_KEY, TG_SIGNING_CERT, TG_TIMESTAMP_KEY,
# TG_TIMESTAMP_CERT and TG_TRUSTED_ROOTS (PEM files), and optionally
# TG_SIGNING_CHAIN (a list of PEM files of intermediates). The Windows tree
# needs no key file when a command signs (TG_SIGN_COMMAND) and no time-stamp
# key when a service stamps (TG_TIMESTAMP_URL); its includer sets those
# first. TG_PUBLISHER is the text that the signer's subject must begin with;
# the certificate is checked against it here.
#
# Sets TG_SIGNING_DIR, TG_DEVELOPMENT_IDENTITY (the includer then makes the
# identity's files there) and _tg_key, _tg_cert, _tg_stamp_key,
# _tg_stamp_cert, _tg_roots, _tg_chain (the files to sign with).

set(TG_SIGNING_KEY "" CACHE FILEPATH "Code-signing private key (PEM); empty: development identity")
set(TG_SIGNING_CERT "" CACHE FILEPATH "Code-signing certificate (PEM)")
set(TG_SIGNING_CHAIN "" CACHE STRING "Intermediate certificates carried in signatures (PEM files)")
set(TG_TIMESTAMP_KEY "" CACHE FILEPATH "Time-stamp private key (PEM)")
set(TG_TIMESTAMP_CERT "" CACHE FILEPATH "Time-stamp certificate (PEM)")
set(TG_TRUSTED_ROOTS "" CACHE FILEPATH "Roots the program trusts (PEM, one or more certificates)")
set(TG_PUBLISHER "Brightfold, Inc." CACHE STRING "Text the signer's subject must begin with")
# A driver that the platform's own driver signing signed carries the
# platform's signer, not the publisher: TessSvcB loads a driver whose
# signer's subject begins with this text.
set(TG_DRIVER_SIGNER "" CACHE STRING "Text the driver signer's subject must begin with; empty: TG_PUBLISHER")
if(TG_DRIVER_SIGNER STREQUAL "")
  set(TG_DRIVER_SIGNER_TEXT "${TG_PUBLISHER}")
else()
  set(TG_DRIVER_SIGNER_TEXT "${TG_DRIVER_SIGNER}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/release_settings.cmake)
tg_refuse_environment_only(TG_SIGNING_KEY TG_SIGNING_CERT TG_SIGNING_CHAIN TG_TIMESTAMP_KEY
                           TG_TIMESTAMP_CERT TG_TRUSTED_ROOTS TG_PUBLISHER TG_DRIVER_SIGNER)

if(TG_PUBLISHER STREQUAL "")
  message(FATAL_ERROR "TG_PUBLISHER is empty: every signer would pass the publisher check. "
                      "Set it to the company name as the code-signing certificate spells it.")
endif()

set(TG_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
file(MAKE_DIRECTORY ${TG_SIGNING_DIR})

set(_tg_identity_settings TG_SIGNING_CERT TG_TRUSTED_ROOTS)
if("${TG_SIGN_COMMAND}" STREQUAL "")
  list(APPEND _tg_identity_settings TG_SIGNING_KEY)
endif()
if("${TG_TIMESTAMP_URL}" STREQUAL "")
  list(APPEND _tg_identity_settings TG_TIMESTAMP_KEY TG_TIMESTAMP_CERT)
endif()
set(_tg_named_settings "")
foreach(setting IN LISTS _tg_identity_settings TG_SIGNING_KEY TG_TIMESTAMP_KEY TG_TIMESTAMP_CERT)
  if(NOT "${${setting}}" STREQUAL "")
    list(APPEND _tg_named_settings ${setting})
  endif()
endforeach()
list(REMOVE_DUPLICATES _tg_named_settings)

set(TG_DEVELOPMENT_IDENTITY OFF)
if(_tg_named_settings STREQUAL "")
  set(_tg_key ${TG_SIGNING_DIR}/codesign-key.pem)
  set(_tg_cert ${TG_SIGNING_DIR}/codesign.pem)
  set(_tg_stamp_key ${TG_SIGNING_DIR}/timestamp-key.pem)
  set(_tg_stamp_cert ${TG_SIGNING_DIR}/timestamp.pem)
  set(_tg_roots ${TG_SIGNING_DIR}/root-ca.pem)
  set(_tg_chain "")
  set(TG_DEVELOPMENT_IDENTITY ON)
  if(NOT "${TG_SIGN_COMMAND}" STREQUAL "")
    message(FATAL_ERROR "TG_SIGN_COMMAND signs with a key that the build cannot see: name its "
                        "certificate and roots too (-DTG_SIGNING_CERT=, -DTG_TRUSTED_ROOTS=).")
  endif()
else()
  set(_tg_missing_settings ${_tg_identity_settings})
  list(REMOVE_ITEM _tg_missing_settings ${_tg_named_settings})
  if(_tg_missing_settings)
    message(FATAL_ERROR "A signing identity needs all of ${_tg_identity_settings}; "
                        "only ${_tg_named_settings} are set.")
  endif()
  foreach(setting IN LISTS _tg_named_settings TG_SIGNING_CHAIN)
    foreach(file IN LISTS ${setting})
      if(NOT EXISTS ${file})
        message(FATAL_ERROR "${setting}: ${file} does not exist")
      endif()
    endforeach()
  endforeach()
  set(_tg_key ${TG_SIGNING_KEY})
  set(_tg_cert ${TG_SIGNING_CERT})
  set(_tg_stamp_key ${TG_TIMESTAMP_KEY})
  set(_tg_stamp_cert ${TG_TIMESTAMP_CERT})
  set(_tg_roots ${TG_TRUSTED_ROOTS})
  set(_tg_chain ${TG_SIGNING_CHAIN})
  tg_require_publisher_subject(${TG_SIGNING_CERT} "${TG_PUBLISHER}")
endif()

