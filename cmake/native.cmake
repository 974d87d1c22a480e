# Native build: the portable core on the headless model, unit tests, tools and benchmarks.
# The sanitizer and fuzzing options are set in the top-level CMakeLists.txt.

# The trace tool's table and options, for toddle-trace and its tests; not part of any
# shipped program.
add_library(toddle_trace STATIC src/app/trace/animation_trace.cpp)
target_link_libraries(toddle_trace PUBLIC toddle_model)

if(TODDLE_FUZZ)
  add_executable(toddle_command_line_fuzz tests/fuzz/command_line_fuzz.cpp)
  target_link_libraries(toddle_command_line_fuzz PRIVATE toddle_headless)
  target_link_options(toddle_command_line_fuzz PRIVATE -fsanitize=fuzzer)
  return()
endif()

# The fuzz target's committed corpus, replayed as an ordinary test.
add_executable(toddle_fuzz_replay tests/fuzz/command_line_fuzz.cpp tests/fuzz/replay_main.cpp)
target_link_libraries(toddle_fuzz_replay PRIVATE toddle_headless)
add_test(NAME fuzz_corpus_replay COMMAND toddle_fuzz_replay ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)

find_package(GTest REQUIRED)
file(GLOB TODDLE_UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*_test.cpp)
add_executable(toddle_unit_tests ${TODDLE_UNIT_TESTS})
target_link_libraries(toddle_unit_tests PRIVATE toddle_headless toddle_trace GTest::gtest GTest::gtest_main)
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
  target_link_libraries(toddle-${tool} PRIVATE toddle_headless toddle_trace)
endforeach()

foreach(dir tools/art benchmarks)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
