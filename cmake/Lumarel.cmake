# Helpers shared by every module's CMakeLists.txt.

# Adds every directory under ROOT that holds a CMakeLists.txt, shallowest first.
function(lumarel_add_modules root)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${dir})
  endforeach()
endfunction()

# lumarel_library(NAME SOURCES a.cpp ... [DEPS target ...])
# A module library; headers are included as "module/path/header.h" from src/.
function(lumarel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# lumarel_test(NAME SOURCES a_test.cpp ... [DEPS target ...] [LABELS label ...])
# One GoogleTest executable; each test case becomes a CTest test.
# Label "display" marks tests that need an X server (the test script runs ctest under Xvfb);
# label "threads" marks tests worth running under TSan (scripts/sanitize thread).
function(lumarel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE LUMAREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# lumarel_benchmark(NAME SOURCES a_bench.cpp ... [DEPS target ...])
function(lumarel_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()
