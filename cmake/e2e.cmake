# End-to-end tests: each tests/e2e/*_e2e.cpp is a Windows program that plays the host, run
# under Wine. Every case it declares with E2E_CASE(Name) is its own ctest, "<program>.<Name>",
# so that a failure names its case and a case can be rerun alone (ctest -R).
find_program(BASH bash REQUIRED)
file(GLOB TODDLE_E2E_SOURCES CONFIGURE_DEPENDS tests/e2e/*_e2e.cpp)
foreach(src ${TODDLE_E2E_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_include_directories(${name} PRIVATE tests/e2e)
  target_link_libraries(${name} PRIVATE toddle_program toddle_win32)
  # The committed picture files, as Wine's Z: drive shows the source tree.
  target_compile_definitions(${name} PRIVATE TODDLE_SOURCE_PICTURES="Z:${CMAKE_SOURCE_DIR}/src/program/saver/pictures")
  add_dependencies(${name} toddle)

  # The cases, read from the source (a new case shows up at the next configure).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
  file(STRINGS ${src} case_lines REGEX "^E2E_CASE\\([A-Za-z0-9_]+\\)")
  if(NOT case_lines)
    message(FATAL_ERROR "${src} declares no E2E_CASE")
  endif()
  # A program whose source says "// Monitors: 800x600 1024x768" runs on that layout of monitors
  # (tools/wine/with-monitors.sh); the others on the rig's one display.
  file(STRINGS ${src} monitors_line REGEX "^// Monitors: ")
  set(on_monitors "")
  if(monitors_line)
    string(REGEX REPLACE "^// Monitors: *" "" layout "${monitors_line}")
    set(on_monitors ${BASH} ${CMAKE_SOURCE_DIR}/tools/wine/with-monitors.sh "${layout}")
  endif()
  # One whose source says "// Dpi: 144 192" runs each case once per display scale
  # (tools/wine/with-dpi.sh), as "<program>.<Case>.dpi<N>".
  file(STRINGS ${src} dpi_line REGEX "^// Dpi: ")
  set(dpis "")
  if(dpi_line)
    string(REGEX REPLACE "^// Dpi: *" "" dpis "${dpi_line}")
    separate_arguments(dpis UNIX_COMMAND "${dpis}")
  endif()
  foreach(line ${case_lines})
    string(REGEX REPLACE "^E2E_CASE\\(([A-Za-z0-9_]+)\\).*" "\\1" case ${line})
    set(run ${BASH} ${CMAKE_SOURCE_DIR}/tools/wine/run-exe.sh $<TARGET_FILE:${name}> $<TARGET_FILE:toddle> ${case})
    if(dpis)
      foreach(dpi ${dpis})
        add_test(NAME ${name}.${case}.dpi${dpi} COMMAND ${BASH} ${CMAKE_SOURCE_DIR}/tools/wine/with-dpi.sh ${dpi} ${run})
        set_tests_properties(${name}.${case}.dpi${dpi} PROPERTIES TIMEOUT 180 RESOURCE_LOCK wine)
      endforeach()
    else()
      add_test(NAME ${name}.${case} COMMAND ${on_monitors} ${run})
      set_tests_properties(${name}.${case} PROPERTIES TIMEOUT 180 RESOURCE_LOCK wine)
    endif()
  endforeach()
endforeach()

# The settings test's stand-in for the web browser: it records what the shell asks it to open.
add_executable(open_recorder WIN32 tests/e2e/open_recorder.cpp)
target_link_libraries(open_recorder PRIVATE shell32)
if(TARGET settings_e2e)
  add_dependencies(settings_e2e open_recorder)
endif()

# The Windows installer under Wine's msiexec (tests/e2e/installer.sh), each case in a fresh
# prefix of its own: the release's MSI, which make dist (or make msi) writes into build/dist
# under the release's VERSION, installed, upgraded, refused and removed. dialog_text reads the
# message box that refuses a downgrade.
add_executable(dialog_text tests/e2e/dialog_text.cpp)
set(TODDLE_MSI ${CMAKE_SOURCE_DIR}/build/dist/toddle-${TODDLE_VERSION}-windows-x64.msi)
foreach(case InstallRunRemove UpgradeDowngradeRemove)
  add_test(NAME msi.${case}
    COMMAND ${BASH} ${CMAKE_SOURCE_DIR}/tests/e2e/installer.sh ${case} ${TODDLE_VERSION} ${TODDLE_MSI}
            $<TARGET_FILE:saver_e2e> $<TARGET_FILE:dialog_text>)
  set_tests_properties(msi.${case} PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine)
endforeach()
