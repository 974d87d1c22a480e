# Writes the browser page: the page's template with the program's script (its wasm inside) in
# place of @TODDLE_PROGRAM@, so that the page is one file that works from file:// too.
#   cmake -D TEMPLATE=toddle.html -D SCRIPT=toddle.js -D OUT=page.html -P web_page.cmake
if(NOT TEMPLATE OR NOT SCRIPT OR NOT OUT)
  message(FATAL_ERROR "web_page.cmake needs TEMPLATE, SCRIPT and OUT")
endif()
file(READ ${TEMPLATE} page)
file(READ ${SCRIPT} program)
# Inside a script element, "</script" would end it early.
string(REPLACE "</script" "<\\/script" program "${program}")
string(FIND "${page}" "@TODDLE_PROGRAM@" at)
if(at LESS 0)
  message(FATAL_ERROR "${TEMPLATE} has no @TODDLE_PROGRAM@")
endif()
string(REPLACE "@TODDLE_PROGRAM@" "${program}" page "${page}")
file(WRITE ${OUT} "${page}")
