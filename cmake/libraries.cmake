# The libraries: the element model with the forms (portable, no backend), the Windows calls
# (real or the recording stand-in), and one library per backend.

# toddle_model: host/ without its backends, and the program's own code. It includes no
# platform header; a backend library supplies the platform at run time.
file(GLOB TODDLE_MODEL_SOURCES CONFIGURE_DEPENDS
  src/host/*.cpp src/startup/*.cpp src/saver/*.cpp src/preview/*.cpp src/settings/*.cpp)
list(FILTER TODDLE_MODEL_SOURCES EXCLUDE REGEX "/host/winapi_[a-z]+\\.cpp$")
add_library(toddle_model STATIC ${TODDLE_MODEL_SOURCES})
target_include_directories(toddle_model PUBLIC src)

# toddle_winapi: the model's requests made through the ten Windows calls, and the calls
# themselves: real ones on Windows, the recording stand-in natively.
if(WIN32)
  add_library(toddle_winapi STATIC src/host/winapi_requests.cpp src/host/winapi_win.cpp)
  target_link_libraries(toddle_winapi PUBLIC toddle_model user32 shell32)
else()
  add_library(toddle_winapi STATIC src/host/winapi_requests.cpp src/host/winapi_standin.cpp)
  target_link_libraries(toddle_winapi PUBLIC toddle_model)
endif()

if(TODDLE_BACKEND STREQUAL "win32")
  # toddle_win32: the model on real Win32.
  file(GLOB TODDLE_WIN32_SOURCES CONFIGURE_DEPENDS src/host/win32/*.cpp)
  add_library(toddle_win32 STATIC ${TODDLE_WIN32_SOURCES})
  target_compile_definitions(toddle_win32 PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(toddle_win32 PUBLIC toddle_winapi user32 gdi32 shell32 comctl32 ole32 windowscodecs shlwapi)
else()
  # toddle_headless: the model without a screen, for tests, tools and benchmarks. It can
  # decode GIF pixels (for software painting) with giflib.
  file(GLOB TODDLE_HEADLESS_SOURCES CONFIGURE_DEPENDS src/host/headless/*.cpp)
  add_library(toddle_headless STATIC ${TODDLE_HEADLESS_SOURCES})
  target_compile_definitions(toddle_headless PUBLIC TODDLE_PICTURES_DIR="${CMAKE_SOURCE_DIR}/src/saver/pictures")
  find_package(GIF REQUIRED)
  target_link_libraries(toddle_headless PUBLIC toddle_winapi GIF::GIF)
endif()
