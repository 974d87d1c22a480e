# Native build: the portable core on the headless model, unit tests, tools and benchmarks.
# The sanitizer and fuzzing options are set in the top-level CMakeLists.txt.

# The trace tool's table and options, for toddle-trace and its tests; not part of any
# shipped program.
add_library(toddle_trace STATIC src/app/trace/animation_trace.cpp)
target_link_libraries(toddle_trace PUBLIC toddle_program)

# What the unit tests and the fuzz target need of Windows (tests/support): the stand-in
# platform, whose system requests are rows in the Windows calls' stand-in.
add_library(toddle_standin STATIC tests/support/standin_platform.cpp)
target_include_directories(toddle_standin PUBLIC tests)
target_link_libraries(toddle_standin PUBLIC toddle_program toddle_headless toddle_winapi)

# The protocols of the Wayland tests' stand-in compositor (tests/wayland/standin_compositor.h),
# both sides, into OUT_VAR.
function(toddle_standin_protocols out_var)
  set(all)
  foreach(xml stable/xdg-shell/xdg-shell.xml stable/viewporter/viewporter.xml
      staging/fractional-scale/fractional-scale-v1.xml staging/single-pixel-buffer/single-pixel-buffer-v1.xml)
    toddle_wayland_protocol(sources ${CMAKE_BINARY_DIR}/generated/tests ${xml} SERVER)
    list(APPEND all ${sources})
  endforeach()
  set(${out_var} ${all} PARENT_SCOPE)
endfunction()

if(TODDLE_FUZZ)
  add_executable(toddle_command_line_fuzz tests/fuzz/command_line_fuzz.cpp)
  target_link_libraries(toddle_command_line_fuzz PRIVATE toddle_standin)
  target_link_options(toddle_command_line_fuzz PRIVATE -fsanitize=fuzzer)
  if(TODDLE_WAYLAND)
    # What a compositor sends, fuzzed: the Wayland client against the Wayland tests' stand-in
    # compositor, in one process.
    pkg_check_modules(TODDLE_WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)
    toddle_standin_protocols(fuzz_protocols)
    add_executable(toddle_wayland_client_fuzz tests/fuzz/wayland_client_fuzz.cpp tests/wayland/standin_compositor.cpp
      ${fuzz_protocols})
    target_include_directories(toddle_wayland_client_fuzz PRIVATE tests tests/wayland ${CMAKE_BINARY_DIR}/generated/tests)
    target_link_libraries(toddle_wayland_client_fuzz PRIVATE toddle_program toddle_wayland PkgConfig::TODDLE_WAYLAND_SERVER)
    target_link_options(toddle_wayland_client_fuzz PRIVATE -fsanitize=fuzzer)
  endif()
  return()
endif()

# toddle-labels reads the forms' layouts: the test fails when a label the software backends show
# has no render among the picture files built in (TODDLE_PICTURES_DIR).
add_executable(toddle-labels tools/art/labels_main.cpp tools/art/labels.cpp)
target_link_libraries(toddle-labels PRIVATE toddle_program)
add_test(NAME labels_built_in COMMAND toddle-labels --built-in ${picture_names})

# The fuzz target's committed corpus, replayed as an ordinary test.
add_executable(toddle_fuzz_replay tests/fuzz/command_line_fuzz.cpp tests/fuzz/replay_main.cpp)
target_link_libraries(toddle_fuzz_replay PRIVATE toddle_standin)
add_test(NAME fuzz_corpus_replay COMMAND toddle_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)

# The installer's product and package codes as tools/dist/msi.sh derives them (its tools stood
# in for, so that the test needs no msitools).
add_test(NAME dist.msi_codes COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/dist/msi_codes_test.py)

# Where the Linux programs lie under libexec, named once: the hack in the folder where the X11
# screen-saver daemon's settings look for hacks, the watcher and the settings window in
# Toddle's own. The programs find each other by these (TODDLE_HACK_FOLDER, TODDLE_OWN_FOLDER).
set(TODDLE_HACK_FOLDER xscreensaver)
set(TODDLE_OWN_FOLDER toddle)
set(TODDLE_FOLDERS TODDLE_HACK_FOLDER="${TODDLE_HACK_FOLDER}" TODDLE_OWN_FOLDER="${TODDLE_OWN_FOLDER}")

# The Linux hack's command line, portable: its unit tests need no X server.
add_library(toddle_hack_options STATIC src/app/hack/options.cpp)
target_include_directories(toddle_hack_options PUBLIC src)

find_package(GTest REQUIRED)
file(GLOB TODDLE_UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*_test.cpp)
add_executable(toddle_unit_tests ${TODDLE_UNIT_TESTS})
target_link_libraries(toddle_unit_tests PRIVATE toddle_standin toddle_trace toddle_hack_options GTest::gtest
  GTest::gtest_main)
include(GoogleTest)
# Parameters are named by the tables' own name generators; raw parameter bytes would make the
# test names change from one listing to the next.
gtest_discover_tests(toddle_unit_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)

# Native command-line tools: every src/app/*_main.cpp becomes toddle-<name>.
file(GLOB TODDLE_TOOL_MAINS CONFIGURE_DEPENDS src/app/*_main.cpp)
foreach(main ${TODDLE_TOOL_MAINS})
  get_filename_component(stem ${main} NAME_WE)
  string(REGEX REPLACE "_main$" "" tool ${stem})
  add_executable(toddle-${tool} ${main})
  target_link_libraries(toddle-${tool} PRIVATE toddle_program toddle_headless toddle_trace)
endforeach()

if(TODDLE_X11)
  # toddle, the Linux hack, installed where Debian's screen-saver daemon looks for hacks, with
  # its settings description where the daemon's settings tool reads them. (The install folders
  # are known before the first rule names one.)
  include(GNUInstallDirs)
  add_executable(toddle src/app/hack/main.cpp)
  target_link_libraries(toddle PRIVATE toddle_program toddle_x11 toddle_hack_options)
  if(TODDLE_WAYLAND)
    target_link_libraries(toddle PRIVATE toddle_wayland)
    target_compile_definitions(toddle PRIVATE TODDLE_HAS_WAYLAND)
  endif()
  if(TARGET toddle_idle)
    # The idle watcher, a small program of its own (see src/app/hack/idle_main.cpp): the C++
    # library linked in, so that the process that waits maps no more libraries than it uses.
    add_executable(toddle-idle src/app/hack/idle_main.cpp)
    target_link_libraries(toddle-idle PRIVATE toddle_idle)
    if(NOT TODDLE_SANITIZE)
      target_link_options(toddle-idle PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
    endif()
    install(TARGETS toddle-idle RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${TODDLE_OWN_FOLDER})
    target_compile_definitions(toddle_idle_switch PUBLIC ${TODDLE_FOLDERS})
    # The watcher's pieces that need no desktop, tested where the watcher is built.
    file(GLOB TODDLE_IDLE_TESTS CONFIGURE_DEPENDS tests/idle/*_test.cpp)
    add_executable(toddle_idle_tests ${TODDLE_IDLE_TESTS})
    target_link_libraries(toddle_idle_tests PRIVATE toddle_idle GTest::gtest GTest::gtest_main)
    gtest_discover_tests(toddle_idle_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
    target_link_libraries(toddle PRIVATE toddle_idle_switch)
    target_compile_definitions(toddle PRIVATE TODDLE_HAS_IDLE)
    add_dependencies(toddle toddle-idle)
  endif()
  install(TARGETS toddle RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${TODDLE_HACK_FOLDER})
  install(FILES src/app/hack/toddle.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
  # The same program as a command, for the idle daemons of Wayland desktops.
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${CMAKE_INSTALL_LIBEXECDIR}/${TODDLE_HACK_FOLDER}/toddle
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/toddle\" SYMBOLIC)")
  # The MATE screen saver's entry, where it lists hacks. The file names the hack where the
  # Debian package puts it; installed under another prefix it names the hack installed there
  # (made when installing, since `cmake --install --prefix` may choose another prefix).
  install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/src/app/hack/toddle.desktop\" entry)
    string(REPLACE \"/usr/libexec/xscreensaver/toddle\"
      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/${TODDLE_HACK_FOLDER}/toddle\" entry \"\${entry}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/install/toddle.desktop\" \"\${entry}\")
    file(INSTALL \"${CMAKE_BINARY_DIR}/install/toddle.desktop\"
      DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/screensavers\"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  ")
endif()

if(TARGET toddle_gtk AND TARGET toddle-idle)
  # The settings window, a program of its own beside the watcher (TODDLE_OWN_FOLDER); toddle
  # --settings and the applications' entry run it. What it knows of the desktop needs no
  # toolkit, so the unit tests link that part alone. The version it shows is the one the
  # downloads and the package carry (VERSION, cmake/version.cmake).
  add_library(toddle_settings_desktop STATIC src/app/settings/desktop.cpp)
  target_include_directories(toddle_settings_desktop PUBLIC src)
  target_compile_definitions(toddle_settings_desktop PUBLIC ${TODDLE_FOLDERS})
  # Its unit tests, built where it is built.
  add_executable(toddle_settings_tests tests/unit/settings/desktop_test.cpp)
  target_link_libraries(toddle_settings_tests PRIVATE toddle_settings_desktop GTest::gtest GTest::gtest_main)
  gtest_discover_tests(toddle_settings_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  add_executable(toddle-settings src/app/settings/main.cpp)
  target_link_libraries(toddle-settings PRIVATE toddle_program toddle_gtk toddle_idle_switch toddle_settings_desktop)
  target_compile_definitions(toddle-settings PRIVATE TODDLE_VERSION="${TODDLE_VERSION}")
  install(TARGETS toddle-settings RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${TODDLE_OWN_FOLDER})
  # Its application entry, metainfo, icon and translations (share/ in the build tree).
  include(cmake/settings_files.cmake)
  add_dependencies(toddle-settings toddle toddle-idle)
endif()

if(TARGET toddle)
  # What the hack's tests share on every display (tests/support): child processes, frames, and
  # the saver as the software painter draws it.
  add_library(toddle_test_rig STATIC tests/support/rig.cpp)
  target_include_directories(toddle_test_rig PUBLIC tests)
  target_link_libraries(toddle_test_rig PUBLIC toddle_program toddle_headless)
  target_compile_definitions(toddle_test_rig PRIVATE TODDLE_HACK="$<TARGET_FILE:toddle>")
  add_dependencies(toddle_test_rig toddle)
endif()

if(TARGET toddle_test_rig)
  # The browser page (make web builds it into build/web) in Debian's Chromium, headless,
  # through Debian's Selenium (tests/web/page_test.py, run with /usr/bin/python3): each case
  # is a ctest named web.<case>, and compares the canvas with the software painter's frames,
  # which toddle_web_frames draws natively.
  add_executable(toddle_web_frames tests/web/frames.cpp)
  target_link_libraries(toddle_web_frames PRIVATE toddle_test_rig)
  set(TODDLE_WEB_PAGE ${CMAKE_SOURCE_DIR}/build/web/toddle.html CACHE FILEPATH "The browser page the web tests load")
  # The page is built elsewhere (make web, which make test-native runs first): the cases run only
  # when it is newer than everything it is built from, so that none passes or fails against an
  # old page.
  set(page_sources)
  foreach(source src/model src/program src/raster src/backends/software
      src/backends/web src/app/web cmake/web.cmake cmake/web_page.cmake cmake/libraries.cmake
      cmake/embed_files.cmake CMakeLists.txt)
    list(APPEND page_sources ${CMAKE_SOURCE_DIR}/${source})
  endforeach()
  add_test(NAME web.page_is_current COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/web/page_current.py
    ${TODDLE_WEB_PAGE} ${page_sources})
  set_tests_properties(web.page_is_current PROPERTIES FIXTURES_SETUP toddle_web_page)
  file(STRINGS tests/web/page_test.py web_cases REGEX "^    def test_")
  foreach(line ${web_cases})
    string(REGEX REPLACE "^    def test_([a-z0-9_]+).*" "\\1" case "${line}")
    add_test(NAME web.${case} COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/web/page_test.py
      --page ${TODDLE_WEB_PAGE} --frames $<TARGET_FILE:toddle_web_frames> PageTest.test_${case})
    set_tests_properties(web.${case} PROPERTIES TIMEOUT 240 FIXTURES_REQUIRED toddle_web_page)
  endforeach()
  # The browser tools' own checks (record.py, page_current.py).
  add_test(NAME tools.web COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/web/tools_test.py)
endif()

if(TODDLE_X11)
  # The hack on X servers of the tests' own (each test starts its Xvfb), alone and under the
  # real daemons (the X11 screen-saver daemon, the MATE screen saver).
  if(NOT X11_XTest_FOUND)
    message(FATAL_ERROR "the X11 tests need libXtst (Debian libxtst-dev)")
  endif()
  file(GLOB TODDLE_X11_TESTS CONFIGURE_DEPENDS tests/x11/*.cpp)
  add_executable(toddle_x11_tests ${TODDLE_X11_TESTS})
  target_link_libraries(toddle_x11_tests PRIVATE toddle_test_rig toddle_x11 X11::X11 X11::Xtst GTest::gtest
    GTest::gtest_main)
  target_compile_definitions(toddle_x11_tests PRIVATE TODDLE_HACK="$<TARGET_FILE:toddle>"
    TODDLE_XSERVER="${CMAKE_SOURCE_DIR}/tools/xserver.sh"
    TODDLE_HACK_DESKTOP="${CMAKE_SOURCE_DIR}/src/app/hack/toddle.desktop"
    TODDLE_SESSION_MANAGER="${CMAKE_SOURCE_DIR}/tests/support/session_manager.py"
    TODDLE_DESKTOP_LOCK="${CMAKE_SOURCE_DIR}/tests/support/desktop_lock.py"
    TODDLE_IDLE_MONITOR="${CMAKE_SOURCE_DIR}/tests/support/idle_monitor.py"
    TODDLE_LOGIND="${CMAKE_SOURCE_DIR}/tests/support/logind.py")
  add_dependencies(toddle_x11_tests toddle)
  gtest_discover_tests(toddle_x11_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_PREFIX "x11."
    PROPERTIES TIMEOUT 120)
endif()

if(TODDLE_WAYLAND)
  # The hack on a real compositor: each test starts a headless sway of its own
  # (tools/wayland/sway.sh), takes screenshots with grim and gives input through wayvnc with a
  # VNC client; a small client of the tests' own checks the rig itself. A stand-in compositor
  # of the tests' own (libwayland-server) plays what sway will not: protocol errors, an old
  # wl_compositor, hostile sizes. A headless GNOME Shell (tools/wayland/gnome.sh), whose
  # screenshots and monitors are reached over its session bus (tools/wayland/gnome), shows the
  # hack on a desktop without a layer for savers; the same shell on a private Xvfb (GNOME on Xorg)
  # runs the idle watcher's cases there too.
  pkg_check_modules(TODDLE_WAYLAND_TEST_DEPS REQUIRED IMPORTED_TARGET wayland-client wayland-server libvncclient)
  find_package(nlohmann_json 3 REQUIRED)
  toddle_standin_protocols(TODDLE_TEST_PROTOCOLS)
  file(GLOB TODDLE_WAYLAND_TESTS CONFIGURE_DEPENDS tests/wayland/*.cpp)
  add_executable(toddle_wayland_tests ${TODDLE_WAYLAND_TESTS} ${TODDLE_TEST_PROTOCOLS})
  target_include_directories(toddle_wayland_tests PRIVATE ${CMAKE_BINARY_DIR}/generated/tests)
  # The presenters run in the tests' own process too, against the stand-in compositor.
  target_link_libraries(toddle_wayland_tests PRIVATE toddle_test_rig toddle_wayland PkgConfig::TODDLE_WAYLAND_TEST_DEPS
    nlohmann_json::nlohmann_json GTest::gtest GTest::gtest_main)
  # make bench: the saver's wake-ups with its output shown and unshown, against the same
  # stand-in compositor (benchmarks/unseen_wakeups.cpp).
  add_executable(unseen_wakeups benchmarks/unseen_wakeups.cpp tests/wayland/standin_compositor.cpp
    ${TODDLE_TEST_PROTOCOLS})
  set_target_properties(unseen_wakeups PROPERTIES OUTPUT_NAME unseen-wakeups RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/benchmarks)
  target_include_directories(unseen_wakeups PRIVATE tests/wayland ${CMAKE_BINARY_DIR}/generated/tests)
  target_link_libraries(unseen_wakeups PRIVATE toddle_test_rig PkgConfig::TODDLE_WAYLAND_TEST_DEPS)
  target_compile_definitions(toddle_wayland_tests PRIVATE TODDLE_LOGIND="${CMAKE_SOURCE_DIR}/tests/support/logind.py")
  target_compile_definitions(toddle_wayland_tests PRIVATE TODDLE_SWAY_SCRIPT="${CMAKE_SOURCE_DIR}/tools/wayland/sway.sh"
    TODDLE_GNOME_SCRIPT="${CMAKE_SOURCE_DIR}/tools/wayland/gnome.sh" TODDLE_XSERVER="${CMAKE_SOURCE_DIR}/tools/xserver.sh")
  # The same on KDE Plasma's compositor (tools/wayland/kwin.sh: KWin's virtual backend in a
  # D-Bus session of its own): screenshots through KWin's screenshot service on that bus, by a
  # small program run as the session's user (GDBus); input through KWin's fake-input protocol,
  # by another; outputs switched off and on through its output management, and a desktop under the windows
  # (KWin's own background is black) as a Plasma desktop surface, with the protocols'
  # descriptions from Debian's plasma-wayland-protocols.
  find_package(PlasmaWaylandProtocols REQUIRED)
  set(TODDLE_KWIN_PROTOCOLS)
  foreach(xml kde-output-device-v2 kde-output-management-v2 plasma-shell)
    toddle_wayland_protocol(code ${CMAKE_BINARY_DIR}/generated/tests ${PLASMA_WAYLAND_PROTOCOLS_DIR}/${xml}.xml)
    list(APPEND TODDLE_KWIN_PROTOCOLS ${code})
  endforeach()
  # (The viewporter's client code comes with the stand-in compositor's protocols above.)
  toddle_wayland_protocol(code ${CMAKE_BINARY_DIR}/generated/tests unstable/xdg-output/xdg-output-unstable-v1.xml)
  list(APPEND TODDLE_KWIN_PROTOCOLS ${code})
  target_sources(toddle_wayland_tests PRIVATE ${TODDLE_KWIN_PROTOCOLS})
  pkg_check_modules(TODDLE_GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
  add_executable(toddle_kwin_screenshot tests/wayland/kwin/kwin_screenshot.cpp)
  target_link_libraries(toddle_kwin_screenshot PRIVATE PkgConfig::TODDLE_GIO)
  # The fake-input client runs as the session's user, whom KWin trusts with it by its path.
  toddle_wayland_protocol(code ${CMAKE_BINARY_DIR}/generated/kwin-input ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)
  add_executable(toddle_kwin_input tests/wayland/kwin/kwin_input.cpp ${code})
  target_include_directories(toddle_kwin_input PRIVATE ${CMAKE_BINARY_DIR}/generated/kwin-input)
  target_link_libraries(toddle_kwin_input PRIVATE PkgConfig::TODDLE_WAYLAND_TEST_DEPS)
  add_dependencies(toddle_wayland_tests toddle_kwin_screenshot toddle_kwin_input)
  # The idle watcher's tests hold idle off with a window of their own (tests/wayland/inhibitor)
  # that takes commands on its standard input and holds an idle inhibitor on its surface; run as
  # the session's user, on sway and KWin alike.
  set(TODDLE_INHIBITOR_PROTOCOLS)
  foreach(xml stable/xdg-shell/xdg-shell.xml unstable/idle-inhibit/idle-inhibit-unstable-v1.xml)
    toddle_wayland_protocol(code ${CMAKE_BINARY_DIR}/generated/idle-inhibitor ${xml})
    list(APPEND TODDLE_INHIBITOR_PROTOCOLS ${code})
  endforeach()
  add_executable(toddle_idle_inhibitor tests/wayland/inhibitor/idle_inhibitor.cpp ${TODDLE_INHIBITOR_PROTOCOLS})
  target_include_directories(toddle_idle_inhibitor PRIVATE ${CMAKE_BINARY_DIR}/generated/idle-inhibitor)
  target_link_libraries(toddle_idle_inhibitor PRIVATE PkgConfig::TODDLE_WAYLAND_TEST_DEPS)
  add_dependencies(toddle_wayland_tests toddle_idle_inhibitor)
  target_compile_definitions(toddle_wayland_tests PRIVATE TODDLE_IDLE_INHIBITOR="$<TARGET_FILE:toddle_idle_inhibitor>")
  target_compile_definitions(toddle_wayland_tests PRIVATE TODDLE_KWIN_SCRIPT="${CMAKE_SOURCE_DIR}/tools/wayland/kwin.sh"
    TODDLE_KWIN_SCREENSHOT="$<TARGET_FILE:toddle_kwin_screenshot>" TODDLE_KWIN_INPUT="$<TARGET_FILE:toddle_kwin_input>")
  gtest_discover_tests(toddle_wayland_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES TEST_PREFIX "wayland."
    PROPERTIES TIMEOUT 180)
  # The GNOME rig stops at once when its session's buses do not appear.
  add_test(NAME wayland.gnome_rig_without_buses COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wayland/gnome_rig_test.sh
    ${CMAKE_SOURCE_DIR}/tools/wayland/gnome.sh)
endif()

if(TARGET toddle-settings)
  # The settings window used as a person uses it, through its accessibility tree (AT-SPI, with
  # Debian's pyatspi run by /usr/bin/python3), on a private Xvfb and on a private headless sway;
  # each case is a ctest named settings.RIG.CASE.
  file(STRINGS tests/settings/settings_test.py settings_cases REGEX "^def case_")
  foreach(rig x11 sway)
    foreach(line ${settings_cases})
      string(REGEX REPLACE "^def case_([a-z0-9_]+).*" "\\1" case "${line}")
      add_test(NAME settings.${rig}.${case} COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/settings/settings_test.py
        --rig ${rig} --settings $<TARGET_FILE:toddle-settings> --source ${CMAKE_SOURCE_DIR} ${case})
      set_tests_properties(settings.${rig}.${case} PROPERTIES TIMEOUT 180)
    endforeach()
  endforeach()
endif()

foreach(dir tools/art benchmarks)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
