# Runs toddle-art into OUT with a fontconfig configuration FONTCONFIG that knows no font, and
# checks that it fails, says which face it needs, and writes no file.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env FONTCONFIG_FILE=${FONTCONFIG} ${ART} --out ${OUT}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "toddle-art ran without the labels' face")
endif()
if(NOT err MATCHES "IPAPGothic.*fonts-ipafont-gothic")
  message(FATAL_ERROR "toddle-art failed without naming the face it needs: ${err}")
endif()
file(GLOB written ${OUT}/*)
if(written)
  message(FATAL_ERROR "toddle-art wrote files without the labels' face: ${written}")
endif()
