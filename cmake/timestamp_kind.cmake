# The kind of time-stamp that the build's signatures carry, for both builds:
# the legacy counter-signature (1.2.840.113549.1.9.6, what an Authenticode
# time-stamp service gives) or an RFC 3161 token (what certificate
# authorities' time-stamp services give by default). The authenticity check
# accepts both; the build's own responder (tgstamp) answers both.
set(TG_TIMESTAMP_KIND "authenticode" CACHE STRING
    "Kind of time-stamp: authenticode (the legacy counter-signature) or rfc3161")
set_property(CACHE TG_TIMESTAMP_KIND PROPERTY STRINGS authenticode rfc3161)
if(TG_TIMESTAMP_KIND STREQUAL "authenticode")
  set(TG_OSSLSIGNCODE_STAMP_SWITCH -t)
  set(TG_TGSIGN_STAMP_KIND legacy)
elseif(TG_TIMESTAMP_KIND STREQUAL "rfc3161")
  set(TG_OSSLSIGNCODE_STAMP_SWITCH -ts)
  set(TG_TGSIGN_STAMP_KIND rfc3161)
else()
  message(FATAL_ERROR
    "TG_TIMESTAMP_KIND is '${TG_TIMESTAMP_KIND}': it must be authenticode or rfc3161")
endif()
