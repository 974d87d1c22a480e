# Native build: the portable core on the headless model, unit tests, tools and benchmarks.
option(TODDLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TODDLE_FUZZ "Build only the core and the libFuzzer targets (needs clang)" OFF)
if(TODDLE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TODDLE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

file(GLOB TODDLE_HEADLESS_SOURCES CONFIGURE_DEPENDS src/host/headless/*.cpp src/host/*_standin.cpp)
add_library(toddle_core STATIC ${TODDLE_CORE_SOURCES} ${TODDLE_HEADLESS_SOURCES})
target_include_directories(toddle_core PUBLIC src)
target_compile_definitions(toddle_core PUBLIC
  TODDLE_PICTURES_DIR="${CMAKE_SOURCE_DIR}/src/saver/pictures")
# The headless model can decode GIF pixels (for software painting) with giflib.
find_package(GIF REQUIRED)
target_link_libraries(toddle_core PUBLIC GIF::GIF)

if(TODDLE_FUZZ)
  add_executable(toddle_command_line_fuzz tests/fuzz/command_line_fuzz.cpp)
  target_link_libraries(toddle_command_line_fuzz PRIVATE toddle_core)
  target_link_options(toddle_command_line_fuzz PRIVATE -fsanitize=fuzzer)
  return()
endif()

# The fuzz target's committed corpus, replayed as an ordinary test.
add_executable(toddle_fuzz_replay tests/fuzz/command_line_fuzz.cpp tests/fuzz/replay_main.cpp)
target_link_libraries(toddle_fuzz_replay PRIVATE toddle_core)
add_test(NAME fuzz_corpus_replay COMMAND toddle_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)

find_package(GTest REQUIRED)
file(GLOB TODDLE_UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*_test.cpp)
add_executable(toddle_unit_tests ${TODDLE_UNIT_TESTS})
target_link_libraries(toddle_unit_tests PRIVATE toddle_core GTest::gtest GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(toddle_unit_tests DISCOVERY_TIMEOUT 60)

# Native command-line tools: every src/app/*_main.cpp becomes toddle-<name>.
file(GLOB TODDLE_TOOL_MAINS CONFIGURE_DEPENDS src/app/*_main.cpp)
foreach(main ${TODDLE_TOOL_MAINS})
  get_filename_component(stem ${main} NAME_WE)
  string(REGEX REPLACE "_main$" "" tool ${stem})
  add_executable(toddle-${tool} ${main})
  target_link_libraries(toddle-${tool} PRIVATE toddle_core)
endforeach()

foreach(dir tools/art benchmarks)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
