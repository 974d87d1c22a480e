# Writes the browser page: the page's template with the program's script (its wasm inside) in
# place of @TODDLE_PROGRAM@, so that the page is one file that works from file:// too, and the
# author's home page in place of @TODDLE_HOME_PAGE@: the program's own kHomePage, read from
# DDR (src/program/settings/ddr.h), so that the address is written once.
#   cmake -D TEMPLATE=toddle.html -D SCRIPT=toddle.js -D DDR=ddr.h -D OUT=page.html -P web_page.cmake
if(NOT TEMPLATE OR NOT SCRIPT OR NOT DDR OR NOT OUT)
  message(FATAL_ERROR "web_page.cmake needs TEMPLATE, SCRIPT, DDR and OUT")
endif()
file(STRINGS ${DDR} home REGEX "kHomePage = \"[^\"]+\";")
if(NOT home MATCHES "kHomePage = \"(https://[^\"<>&]+)\"")
  message(FATAL_ERROR "${DDR} defines no kHomePage")
endif()
set(home "${CMAKE_MATCH_1}")
file(READ ${TEMPLATE} page)
string(REPLACE "@TODDLE_HOME_PAGE@" "${home}" page "${page}")
file(READ ${SCRIPT} program)
# Inside a script element, "</script" would end it early.
string(REPLACE "</script" "<\\/script" program "${program}")
string(FIND "${page}" "@TODDLE_PROGRAM@" at)
if(at LESS 0)
  message(FATAL_ERROR "${TEMPLATE} has no @TODDLE_PROGRAM@")
endif()
string(REPLACE "@TODDLE_PROGRAM@" "${program}" page "${page}")
file(WRITE ${OUT} "${page}")
