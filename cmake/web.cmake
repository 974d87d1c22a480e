# Browser build (emscripten): the page build/web/toddle.html, one self-contained file: the
# program (model, forms, raster, software window and the web backend) compiled to WebAssembly,
# inlined into its script with the pictures, and the page's own HTML and script around it.

add_executable(toddle_page src/app/web/main.cpp)
set_target_properties(toddle_page PROPERTIES OUTPUT_NAME toddle SUFFIX .js)
target_link_libraries(toddle_page PRIVATE toddle_program toddle_web)
# The program's memory starts small and grows only as painting needs (its buffers are the size
# of what is painted); no file system, no main: the page's script calls the exported functions.
target_link_options(toddle_page PRIVATE
  --no-entry
  -sSINGLE_FILE=1
  -sENVIRONMENT=web
  -sFILESYSTEM=0
  -sMALLOC=emmalloc
  -sTOTAL_STACK=262144
  -sINITIAL_MEMORY=2097152
  -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=_toddle_start,_toddle_key,_toddle_press,_toddle_move,_toddle_resize,_toddle_hidden,_toddle_wakeups)

set(TODDLE_WEB_PAGE ${CMAKE_BINARY_DIR}/toddle.html)
add_custom_command(OUTPUT ${TODDLE_WEB_PAGE}
  COMMAND ${CMAKE_COMMAND} -D TEMPLATE=${CMAKE_SOURCE_DIR}/src/app/web/toddle.html
    -D SCRIPT=$<TARGET_FILE:toddle_page> -D DDR=${CMAKE_SOURCE_DIR}/src/program/settings/ddr.h -D OUT=${TODDLE_WEB_PAGE}
    -P ${CMAKE_SOURCE_DIR}/cmake/web_page.cmake
  DEPENDS toddle_page ${CMAKE_SOURCE_DIR}/src/app/web/toddle.html ${CMAKE_SOURCE_DIR}/cmake/web_page.cmake
    ${CMAKE_SOURCE_DIR}/src/program/settings/ddr.h
  COMMENT "Writing the page toddle.html" VERBATIM)
add_custom_target(toddle_web_page ALL DEPENDS ${TODDLE_WEB_PAGE})
