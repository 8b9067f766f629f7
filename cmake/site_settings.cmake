# Site settings: the maker's web addresses and the game's title, fixed at
# build time. The defaults lie on the reserved .example domain; a real build
# sets its own.
set(TG_SITE_HOST "www.tessaguard.example" CACHE STRING "The maker's web site as written in running text")
set(TG_SITE_URL "https://www.tessaguard.example/" CACHE STRING "The site's home page address")
set(TG_FAQ_PAGE_URL "https://www.tessaguard.example/index.php?page=tgsvcfaq.php"
    CACHE STRING "The maker's FAQ page")
set(TG_TROUBLE_TICKET_URL "https://www.tessaguard.example/troubleticket/"
    CACHE STRING "The site's trouble-ticket page")
set(TG_GAME_TITLE "Ashen Meridian" CACHE STRING "The game this build is made for (window titles)")

include(${CMAKE_CURRENT_LIST_DIR}/release_settings.cmake)
tg_refuse_environment_only(TG_SITE_HOST TG_SITE_URL TG_FAQ_PAGE_URL TG_TROUBLE_TICKET_URL
                           TG_GAME_TITLE)

# The texts as C string literals.
foreach(setting TG_SITE_HOST TG_SITE_URL TG_FAQ_PAGE_URL TG_TROUBLE_TICKET_URL TG_GAME_TITLE)
  tg_c_string_literal(${setting}_LITERAL "${${setting}}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/site_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/site_settings.h @ONLY)
add_library(tg_site_settings INTERFACE)
target_include_directories(tg_site_settings INTERFACE ${PROJECT_BINARY_DIR}/generated)
