# Windows build: toddle.scr, self-contained, and the end-to-end test programs run under Wine.
# The compile and link flags (size sections, static runtimes) are set in CMakeLists.txt.

add_executable(toddle WIN32 src/app/winmain.cpp src/app/toddle.rc)
set_target_properties(toddle PROPERTIES OUTPUT_NAME toddle SUFFIX .scr)
target_link_libraries(toddle PRIVATE toddle_program toddle_win32)
# The shipped saver carries no symbols.
target_link_options(toddle PRIVATE $<$<CONFIG:MinSizeRel,Release>:-s>)

include(cmake/e2e.cmake)

foreach(dir benchmarks)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

# The picture files built into toddle.scr (see src/app/toddle.rc; the list is in
# cmake/libraries.cmake): each becomes an RCDATA resource named after its upper-cased file
# name, and toddle.ico's image also becomes the executable's icon.
# Re-run the configuration when picture files appear or go.
file(GLOB TODDLE_PICTURES_PRESENT CONFIGURE_DEPENDS ${TODDLE_PICTURES_DIR}/*)
set(TODDLE_RES_DIR ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(TODDLE_PICTURES_RC "")
set(TODDLE_RES_DEPENDS "")
foreach(file ${TODDLE_PICTURE_FILES} ${TODDLE_RENDER_FILES})
  set(path ${TODDLE_PICTURES_DIR}/${file})
  if(EXISTS ${path})
    string(TOUPPER ${file} name)
    string(APPEND TODDLE_PICTURES_RC "${name} RCDATA \"${path}\"\n")
    list(APPEND TODDLE_RES_DEPENDS ${path})
  else()
    message(WARNING "picture file ${file} is missing: toddle.scr is built without it")
  endif()
endforeach()
set(TODDLE_ICON ${TODDLE_PICTURES_DIR}/toddle.ico)
if(EXISTS ${TODDLE_ICON})
  # The icon's image: the file from offset 22 (after the 6-byte header and one 16-byte entry).
  add_custom_command(OUTPUT ${TODDLE_RES_DIR}/toddle_icon_image.bin
    COMMAND sh -c "tail -c +23 \"$0\" > \"$1\"" ${TODDLE_ICON} ${TODDLE_RES_DIR}/toddle_icon_image.bin
    DEPENDS ${TODDLE_ICON} VERBATIM)
  string(APPEND TODDLE_PICTURES_RC "30001 3 \"${TODDLE_RES_DIR}/toddle_icon_image.bin\"\n")
  list(APPEND TODDLE_RES_DEPENDS ${TODDLE_RES_DIR}/toddle_icon_image.bin)
  target_sources(toddle PRIVATE ${TODDLE_RES_DIR}/toddle_icon_image.bin)
endif()
file(CONFIGURE OUTPUT ${TODDLE_RES_DIR}/pictures.rc CONTENT "${TODDLE_PICTURES_RC}")
# The version block's numbers and strings, from the file VERSION (cmake/version.cmake).
configure_file(src/app/toddle_version.h.in ${TODDLE_RES_DIR}/toddle_version.h @ONLY)
target_include_directories(toddle PRIVATE ${TODDLE_RES_DIR})
set_source_files_properties(src/app/toddle.rc PROPERTIES
  OBJECT_DEPENDS "${TODDLE_RES_DIR}/pictures.rc;${TODDLE_RES_DIR}/toddle_version.h;${TODDLE_RES_DEPENDS};${CMAKE_SOURCE_DIR}/src/app/toddle.manifest")

# The saver test reads toddle.scr's version block and holds it to the same header.
if(TARGET saver_e2e)
  target_link_libraries(saver_e2e PRIVATE version)
  target_include_directories(saver_e2e PRIVATE ${TODDLE_RES_DIR})
endif()

# toddle.scr must run on a bare Windows: it may import only DLLs that Windows itself ships
# (no libstdc++, libgcc or libwinpthread DLLs beside it).
add_test(NAME toddle_imports_only_system_dlls
  COMMAND sh -c "dlls=$(\"$0\" -p \"$1\" | sed -n 's/^[[:space:]]*DLL Name: //p'); \
echo \"$dlls\"; [ -n \"$dlls\" ] && ! echo \"$dlls\" | grep -viqE \
'^(kernel32|user32|gdi32|comctl32|comdlg32|ole32|oleaut32|shell32|shlwapi|advapi32|version|windowscodecs|msvcrt)\\.dll$'"
    ${CMAKE_OBJDUMP} $<TARGET_FILE:toddle>)

# The same source gives the same toddle.scr: built again in another build tree, byte for byte.
add_test(NAME toddle_scr_reproducible
  COMMAND ${CMAKE_COMMAND} -D SOURCE=${CMAKE_SOURCE_DIR} -D BUILD=${CMAKE_BINARY_DIR}/../windows-again
          -D TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE} -D BUILD_TYPE=${CMAKE_BUILD_TYPE} -D REFERENCE=$<TARGET_FILE:toddle>
          -P ${CMAKE_SOURCE_DIR}/cmake/reproducible.cmake)
set_tests_properties(toddle_scr_reproducible PROPERTIES TIMEOUT 900)
