# Helpers shared by every subsystem's build.

# vtx52_test(NAME SOURCES... LIBS ...): one GoogleTest program registered with CTest.
# The tests run from the build's bin directory, where every library and data file lies.
function(vtx52_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE VTX52_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             VTX52_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # One label per test: a list here would be split into separate property arguments.
  set(label unit)
  if(T_LABELS)
    list(GET T_LABELS 0 label)
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                       PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
endfunction()

# vtx52_bench(NAME SOURCES... LIBS ...): one Google Benchmark program (never a test).
function(vtx52_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE VTX52_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
