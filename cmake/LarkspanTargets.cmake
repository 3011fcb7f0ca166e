# Helpers that give every library, test binary, benchmark and fuzz target the
# same include roots, warnings and registration.

# larkspan_library(NAME SOURCES a.cpp b.cpp DEPS other_lib)
# One static library per folder of lib/ (or src/), namespace NAME.
function(larkspan_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/lib ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${LARKSPAN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# larkspan_tests(NAME SOURCES x_test.cpp DEPS lib)
# One GoogleTest binary per library, registered with CTest. Tests run from the
# source tree so fixtures can be found by relative path.
function(larkspan_tests name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${LARKSPAN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} larkspan_test_support GTest::gtest_main GTest::gmock)
  set(_props ENVIRONMENT "LARKSPAN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # SERIAL: the tests run alone, for those that drive real programs against
  # wall-clock waits and would starve beside the rest of a parallel run.
  if(ARG_SERIAL)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_props})
endfunction()

# larkspan_bench(NAME SOURCES x_bench.cpp DEPS lib)
# Benchmarks are never part of the default build or the test run: `make bench`.
# Their main comes from bench/main.cpp unless the program has its own.
function(larkspan_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${LARKSPAN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} larkspan_bench_main benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  add_dependencies(bench_all ${name})
  set_property(GLOBAL APPEND PROPERTY LARKSPAN_BENCHES ${name})
endfunction()

# larkspan_fuzzer(NAME SOURCES x_fuzz.cpp DEPS lib)
# libFuzzer targets, built only in the clang fuzz build: `make fuzz`.
function(larkspan_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  add_dependencies(fuzz_all ${name})
endfunction()

# The same, taking every .cpp of the calling folder, so that several people can
# add files to one library without editing its CMakeLists.txt. A folder with no
# sources yet defines nothing.
function(larkspan_library_glob name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_srcs)
    larkspan_library(${name} SOURCES ${_srcs} ${ARGN})
  endif()
endfunction()

function(larkspan_tests_glob name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    larkspan_tests(${name} SOURCES ${_srcs} ${ARGN})
  endif()
endfunction()
