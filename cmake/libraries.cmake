# The libraries: the element model with the forms (portable, no backend), the Windows calls
# (real or the recording stand-in), and one library per backend.

# The picture files the program is built with: toddle.scr carries them as resources, the
# native programs as byte arrays. TODDLE_PICTURES_DIR can point elsewhere for a local experiment.
set(TODDLE_PICTURES_DIR ${CMAKE_SOURCE_DIR}/src/program/saver/pictures CACHE PATH
  "Folder of the picture files built into the programs")
# A tree configured before the folder moved keeps a path that is gone: back to the default.
if(NOT IS_DIRECTORY "${TODDLE_PICTURES_DIR}")
  set(TODDLE_PICTURES_DIR ${CMAKE_SOURCE_DIR}/src/program/saver/pictures CACHE PATH
    "Folder of the picture files built into the programs" FORCE)
endif()
set(TODDLE_PICTURE_FILES
  walk1.bmp walk2.bmp walk3.bmp walk4.bmp walk5.bmp walk6.bmp walk7.bmp walk8.bmp
  walk9.bmp walk10.bmp walk11.bmp walk12.bmp walk13.bmp walk14.bmp walk15.bmp walk16.bmp
  BYE1.bmp BYE2.bmp BYE3.bmp title.gif preview.gif toddle.ico link.cur)
# Their renders at twice the designed pixels, for displays at more than 100 % (both programs).
set(TODDLE_RENDER_FILES
  walk1_2x.gif walk2_2x.gif walk3_2x.gif walk4_2x.gif walk5_2x.gif walk6_2x.gif walk7_2x.gif
  walk8_2x.gif walk9_2x.gif walk10_2x.gif walk11_2x.gif walk12_2x.gif walk13_2x.gif walk14_2x.gif
  walk15_2x.gif walk16_2x.gif BYE1_2x.gif BYE2_2x.gif BYE3_2x.gif title_2x.gif preview_2x.gif)
# The text of the labels the software backends show, rendered by the art pipeline at the
# designed pixels and at twice them (native programs only; toddle.scr draws text with GDI).
set(TODDLE_LABEL_FILES sc2_Text1.gif sc2_Text1_2x.gif)

# Each library is one folder of src/, its code in the namespace of the folder's name (the
# program's four folders, which call each other, are one: src/program, toddle::program).
# toddle_model: the window and element model, portable. It includes no platform header; a
# backend library supplies the platform at run time.
file(GLOB TODDLE_MODEL_SOURCES CONFIGURE_DEPENDS src/model/*.cpp)
add_library(toddle_model STATIC ${TODDLE_MODEL_SOURCES})
target_include_directories(toddle_model PUBLIC src)

# toddle_program: the forms and Module1, on the model only.
file(GLOB TODDLE_PROGRAM_SOURCES CONFIGURE_DEPENDS src/program/*/*.cpp)
add_library(toddle_program STATIC ${TODDLE_PROGRAM_SOURCES})
target_link_libraries(toddle_program PUBLIC toddle_model)

# toddle_winapi: the model's requests and the host's services made through the twelve Windows
# calls, and the calls themselves: the real ones in the Windows build, the recording stand-in
# natively.
if(WIN32)
  add_library(toddle_winapi STATIC src/winapi/winapi_requests.cpp src/winapi/winapi_host.cpp
    src/winapi/winapi_calls.cpp)
  target_link_libraries(toddle_winapi PUBLIC toddle_model user32 shell32)
elseif(NOT EMSCRIPTEN)
  add_library(toddle_winapi STATIC src/winapi/winapi_requests.cpp src/winapi/winapi_host.cpp
    src/winapi/winapi_standin.cpp)
  target_link_libraries(toddle_winapi PUBLIC toddle_model)
endif()

if(NOT WIN32)
  # toddle_raster: the software painter and the pictures: the canvas, picture decoding
  # (bitmaps directly, GIFs with giflib, or with stb_image in the browser build, which has no
  # giflib), the picture files and the label renders as byte arrays, pictures and labels at
  # any display scale (scaled with stb_image_resize, whose code is compiled in from Debian's
  # header). No font or vector library.
  if(NOT EMSCRIPTEN)
    find_package(GIF REQUIRED)
  endif()
  # The emscripten toolchain looks for headers in its own system root only.
  find_path(TODDLE_STB_INCLUDE_DIR stb_image_resize.h PATHS /usr/include PATH_SUFFIXES stb REQUIRED
    NO_CMAKE_FIND_ROOT_PATH DOC "Folder of stb_image_resize.h and stb_image.h (Debian libstb-dev)")
  set(TODDLE_EMBEDDED_PICTURES ${CMAKE_BINARY_DIR}/generated/embedded_pictures_data.cpp)
  set(embedded_files ${TODDLE_PICTURE_FILES} ${TODDLE_RENDER_FILES} ${TODDLE_LABEL_FILES})
  list(TRANSFORM embedded_files PREPEND ${TODDLE_PICTURES_DIR}/ OUTPUT_VARIABLE picture_paths)
  # The list goes through the command line with commas: a semicolon would split it.
  string(JOIN "," picture_names ${embedded_files})
  # (Whether every label the software backends show has a render among these files is the
  # native build's test labels_built_in: the painter builds without the forms.)
  add_custom_command(OUTPUT ${TODDLE_EMBEDDED_PICTURES}
    COMMAND ${CMAKE_COMMAND} -D OUT=${TODDLE_EMBEDDED_PICTURES} -D DIR=${TODDLE_PICTURES_DIR}
      -D FILES=${picture_names} -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${picture_paths} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding the picture files and the label renders" VERBATIM)
  file(GLOB TODDLE_RASTER_SOURCES CONFIGURE_DEPENDS src/raster/*.cpp)
  add_library(toddle_raster STATIC ${TODDLE_RASTER_SOURCES} ${TODDLE_EMBEDDED_PICTURES})
  target_include_directories(toddle_raster SYSTEM PRIVATE ${TODDLE_STB_INCLUDE_DIR})
  target_link_libraries(toddle_raster PUBLIC toddle_model)
  if(NOT EMSCRIPTEN)
    target_link_libraries(toddle_raster PUBLIC GIF::GIF)
    target_compile_definitions(toddle_raster PRIVATE TODDLE_GIFLIB)
  endif()

  # toddle_software: the software window every backend but Win32 shares (its dirty rectangles,
  # paint, timer queue, presenter seam) and the POSIX event loop with the ending signals.
  file(GLOB TODDLE_SOFTWARE_SOURCES CONFIGURE_DEPENDS src/backends/software/*.cpp)
  add_library(toddle_software STATIC ${TODDLE_SOFTWARE_SOURCES})
  target_link_libraries(toddle_software PUBLIC toddle_raster)
  if(EMSCRIPTEN)
    # The keysym names the shared key table uses: xkbcommon's header of plain definitions,
    # copied alone so that no other header of the build machine comes into the browser build.
    find_path(TODDLE_KEYSYMS_DIR xkbcommon/xkbcommon-keysyms.h PATHS /usr/include REQUIRED NO_CMAKE_FIND_ROOT_PATH
      DOC "Folder holding xkbcommon/xkbcommon-keysyms.h (Debian libxkbcommon-dev)")
    file(COPY ${TODDLE_KEYSYMS_DIR}/xkbcommon/xkbcommon-keysyms.h DESTINATION ${CMAKE_BINARY_DIR}/generated/keysyms/xkbcommon)
    target_include_directories(toddle_software SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/generated/keysyms)
  endif()
endif()

if(TODDLE_BACKEND STREQUAL "web")
  # toddle_web: the model in a browser page: the software window presented on a canvas, its
  # timers and frames from the page's event loop.
  file(GLOB TODDLE_WEB_SOURCES CONFIGURE_DEPENDS src/backends/web/*.cpp)
  add_library(toddle_web STATIC ${TODDLE_WEB_SOURCES})
  target_link_libraries(toddle_web PUBLIC toddle_software)
elseif(TODDLE_BACKEND STREQUAL "win32")
  # toddle_win32: the model on real Win32.
  file(GLOB TODDLE_WIN32_SOURCES CONFIGURE_DEPENDS src/backends/win32/*.cpp)
  add_library(toddle_win32 STATIC ${TODDLE_WIN32_SOURCES})
  target_compile_definitions(toddle_win32 PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(toddle_win32 PUBLIC toddle_winapi user32 gdi32 shell32 comctl32 ole32 windowscodecs shlwapi)
else()
  # toddle_headless: the model without a screen, for tests, tools and benchmarks: the software
  # window in memory.
  file(GLOB TODDLE_HEADLESS_SOURCES CONFIGURE_DEPENDS src/backends/headless/*.cpp)
  add_library(toddle_headless STATIC ${TODDLE_HEADLESS_SOURCES})
  target_compile_definitions(toddle_headless PUBLIC TODDLE_PICTURES_DIR="${CMAKE_SOURCE_DIR}/src/program/saver/pictures")
  target_link_libraries(toddle_headless PUBLIC toddle_software)
endif()

# toddle_x11: the model on X11, for the Linux hack (TODDLE_X11, on in the native preset): the
# software painter's pixels put to a window, with MIT-SHM (Xext) where the server offers it.
if(NOT WIN32)
  option(TODDLE_X11 "Build the X11 backend and the Linux hack, toddle" OFF)
endif()
if(TODDLE_X11)
  find_package(X11 REQUIRED)
  if(NOT X11_Xext_FOUND)
    message(FATAL_ERROR "TODDLE_X11 needs libXext (Debian libxext-dev)")
  endif()
  file(GLOB TODDLE_X11_SOURCES CONFIGURE_DEPENDS src/backends/x11/*.cpp)
  add_library(toddle_x11 STATIC ${TODDLE_X11_SOURCES})
  if(NOT X11_Xrandr_FOUND)
    message(FATAL_ERROR "TODDLE_X11 needs libXrandr (Debian libxrandr-dev)")
  endif()
  target_link_libraries(toddle_x11 PUBLIC toddle_software X11::X11 X11::Xext X11::Xrandr)
endif()

# toddle_wayland: the model on Wayland, for the same program on Wayland desktops: one
# fullscreen toplevel per output, plain colour stretched by the viewporter, what is painted in
# a subsurface of its size (on with the X11 backend unless told otherwise). The protocols' code
# (xdg-shell, viewporter, fractional scale, single-pixel buffers) is generated at build time
# from the system's protocol descriptions.
if(NOT WIN32)
  option(TODDLE_WAYLAND "Build the Wayland backend into the Linux hack" ${TODDLE_X11})
endif()
if(TODDLE_WAYLAND)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TODDLE_WAYLAND_DEPS REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
  include(cmake/wayland_protocol.cmake)
  set(protocol_dir ${CMAKE_BINARY_DIR}/generated/wayland)
  set(protocol_sources)
  foreach(xml stable/xdg-shell/xdg-shell.xml stable/viewporter/viewporter.xml
      staging/fractional-scale/fractional-scale-v1.xml staging/single-pixel-buffer/single-pixel-buffer-v1.xml)
    toddle_wayland_protocol(sources ${protocol_dir} ${xml})
    list(APPEND protocol_sources ${sources})
  endforeach()
  file(GLOB TODDLE_WAYLAND_SOURCES CONFIGURE_DEPENDS src/backends/wayland/*.cpp)
  add_library(toddle_wayland STATIC ${TODDLE_WAYLAND_SOURCES} ${protocol_sources})
  target_include_directories(toddle_wayland PUBLIC ${protocol_dir})
  target_link_libraries(toddle_wayland PUBLIC toddle_software PkgConfig::TODDLE_WAYLAND_DEPS)
endif()

# toddle_idle: the idle watcher (toddle --idle), for the Linux hack on X11 and Wayland: the
# compositors' idle notifiers (ext-idle-notify from wayland-protocols, the older KDE one from
# plasma-wayland-protocols), the X server's SYNC idle counter (xcb), and the session bus through
# sd-bus (libsystemd). No picture, no painter, no Xlib: the waiting process stays small, and
# the saver it shows is a process of its own.
if(TODDLE_X11 AND TODDLE_WAYLAND)
  pkg_check_modules(TODDLE_IDLE_DEPS REQUIRED IMPORTED_TARGET libsystemd wayland-client xcb xcb-sync)
  find_package(PlasmaWaylandProtocols REQUIRED)
  set(idle_protocol_dir ${CMAKE_BINARY_DIR}/generated/idle)
  toddle_wayland_protocol(ext_idle ${idle_protocol_dir} staging/ext-idle-notify/ext-idle-notify-v1.xml)
  toddle_wayland_protocol(kde_idle ${idle_protocol_dir} ${PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml)
  # The user's switch (the autostart entry, the lock that finds a session's watcher, and who
  # shows Toddle here) needs none of the idle protocols: toddle links it alone.
  add_library(toddle_idle_switch STATIC src/idle/autostart.cpp src/idle/single_instance.cpp src/idle/saver_host.cpp)
  target_include_directories(toddle_idle_switch PUBLIC src)
  # Which session a watcher watches: a connection to the compositor, xcb's reading of DISPLAY;
  # another saver's name on the session bus (sd-bus).
  pkg_check_modules(TODDLE_IDLE_SWITCH_DEPS REQUIRED IMPORTED_TARGET libsystemd wayland-client xcb)
  target_link_libraries(toddle_idle_switch PUBLIC PkgConfig::TODDLE_IDLE_SWITCH_DEPS)
  target_compile_options(toddle_idle_switch PRIVATE -Os -ffunction-sections -fdata-sections)
  file(GLOB TODDLE_IDLE_SOURCES CONFIGURE_DEPENDS src/idle/*.cpp)
  list(REMOVE_ITEM TODDLE_IDLE_SOURCES ${CMAKE_SOURCE_DIR}/src/idle/autostart.cpp ${CMAKE_SOURCE_DIR}/src/idle/single_instance.cpp
       ${CMAKE_SOURCE_DIR}/src/idle/saver_host.cpp)
  add_library(toddle_idle STATIC ${TODDLE_IDLE_SOURCES} ${ext_idle} ${kde_idle})
  target_include_directories(toddle_idle PUBLIC src PRIVATE ${idle_protocol_dir})
  target_link_libraries(toddle_idle PUBLIC toddle_idle_switch PkgConfig::TODDLE_IDLE_DEPS)
  # Small over fast: the watcher runs a few instructions a day, and its pages are its memory.
  target_compile_options(toddle_idle PRIVATE -Os -ffunction-sections -fdata-sections)
endif()

# toddle_gtk: the saver's forms in a GTK 4 drawing area, the live preview of the settings window
# (TODDLE_GTK, on with the idle watcher unless told otherwise). Only toddle-settings links it:
# toddle and toddle-idle stay without a toolkit.
if(NOT WIN32)
  option(TODDLE_GTK "Build the GTK backend and the settings window, toddle-settings" ${TODDLE_WAYLAND})
endif()
if(TODDLE_GTK)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TODDLE_GTK_DEPS REQUIRED IMPORTED_TARGET gtk4)
  file(GLOB TODDLE_GTK_SOURCES CONFIGURE_DEPENDS src/backends/gtk/*.cpp)
  add_library(toddle_gtk STATIC ${TODDLE_GTK_SOURCES})
  target_link_libraries(toddle_gtk PUBLIC toddle_software PkgConfig::TODDLE_GTK_DEPS)
endif()
