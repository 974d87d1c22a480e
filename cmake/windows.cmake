# Windows build: toddle.scr, self-contained, and the end-to-end test programs run under Wine.
set(TODDLE_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(${TODDLE_STATIC_RUNTIME} -Wl,--gc-sections -municode)

file(GLOB TODDLE_WIN32_SOURCES CONFIGURE_DEPENDS src/host/win32/*.cpp src/host/*_win.cpp)
add_library(toddle_core STATIC ${TODDLE_CORE_SOURCES} ${TODDLE_WIN32_SOURCES})
target_include_directories(toddle_core PUBLIC src)
target_compile_definitions(toddle_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(toddle_core PUBLIC user32 gdi32 shell32 comctl32 ole32 windowscodecs shlwapi)

add_executable(toddle WIN32 src/app/winmain.cpp src/app/toddle.rc)
set_target_properties(toddle PROPERTIES OUTPUT_NAME toddle SUFFIX .scr)
target_link_libraries(toddle PRIVATE toddle_core)

# End-to-end tests: each tests/e2e/*_e2e.cpp is a Windows program that plays the host.
find_program(BASH bash REQUIRED)
file(GLOB TODDLE_E2E_SOURCES CONFIGURE_DEPENDS tests/e2e/*_e2e.cpp)
foreach(src ${TODDLE_E2E_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE tests/e2e)
  target_link_libraries(${name} PRIVATE toddle_core)
  add_dependencies(${name} toddle)
  add_test(NAME ${name}
    COMMAND ${BASH} ${CMAKE_SOURCE_DIR}/tools/wine/run-exe.sh $<TARGET_FILE:${name}> $<TARGET_FILE:toddle>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine)
endforeach()

# The settings test's stand-in for the web browser: it records what the shell asks it to open.
add_executable(open_recorder WIN32 tests/e2e/open_recorder.cpp)
target_link_libraries(open_recorder PRIVATE shell32)
if(TARGET settings_e2e)
  add_dependencies(settings_e2e open_recorder)
endif()
foreach(dir benchmarks)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
