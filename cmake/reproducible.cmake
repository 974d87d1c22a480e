# ctest toddle_scr_reproducible: builds toddle.scr once more in a build tree of its own (another
# path), with the same settings, and checks that the bytes are the same as REFERENCE's, and that
# neither the source's nor a build tree's path is written into it.
#   cmake -D SOURCE=... -D BUILD=... -D TOOLCHAIN=... -D BUILD_TYPE=... -D REFERENCE=... -P reproducible.cmake
file(REMOVE_RECURSE ${BUILD})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} --toolchain ${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
          -DTODDLE_BACKEND=win32
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the second build tree failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target toddle -j2 RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building toddle.scr in the second build tree failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${REFERENCE} ${BUILD}/toddle.scr RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "toddle.scr built in ${BUILD} differs from ${REFERENCE}")
endif()
file(READ ${REFERENCE} bytes HEX)
foreach(path ${SOURCE} ${BUILD})
  string(HEX "${path}" hex)
  string(FIND "${bytes}" "${hex}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "toddle.scr holds the path ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE ${BUILD})
message(STATUS "toddle.scr is the same, byte for byte, from a second build tree")
