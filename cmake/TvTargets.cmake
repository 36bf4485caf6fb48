# Helpers that every folder's CMakeLists.txt uses, so that adding a folder never touches a shared file.

# Adds every folder below DIR that holds a CMakeLists.txt, in sorted order. Folders nested inside an
# added folder are left to that folder.
function(tv_add_subdirectories dir)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(sub ${l} DIRECTORY)
    add_subdirectory(${dir}/${sub})
  endforeach()
endfunction()

# tv_library(NAME [SOURCES file...] [DEPS target...])
# A static library of the folder's *.cpp files (or the SOURCES given). Headers are included by their
# path below src/ (#include "libs/common/string/Utf8String.h").
function(tv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  # Under ThreadSanitizer only the thread tests are built, so libraries are built only when linked.
  if(TV_SANITIZE STREQUAL "thread")
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tv_test(NAME SOURCES file... [LIBS target...] [LABELS label...] [TIMEOUT seconds])
# A GoogleTest executable whose tests CTest lists one by one. Label "thread" marks the tests that
# .ci/run runs again under ThreadSanitizer; "gui" the ones that need a display (run under Xvfb).
function(tv_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Under ThreadSanitizer only the thread tests are built and registered.
  set(only_on_demand FALSE)
  if(TV_SANITIZE STREQUAL "thread" AND NOT "thread" IN_LIST ARG_LABELS)
    set(only_on_demand TRUE)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  else()
    add_executable(${name} ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    TV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(JOIN ARG_LABELS "\\;" labels)
    list(APPEND props LABELS ${labels})
  endif()
  # GTK parses its theme with strspn over the rest of the text; ASan's strict string checks measure that
  # rest on every call, which costs every process that opens a window seconds. The tests without a
  # display keep the strict checks.
  if(TV_SANITIZE STREQUAL "address" AND "gui" IN_LIST ARG_LABELS)
    list(APPEND props ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
  endif()
  if(NOT only_on_demand)
    # Parameterised tests are named by their parameter's name only: the printed value (raw bytes,
    # addresses) would make names hundreds of characters long and different from run to run.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES NO_PRETTY_TYPES PROPERTIES ${props})
  endif()
endfunction()

# tv_fuzz(NAME SOURCES file... [LIBS target...])
# A libFuzzer target named fuzz_<what>; its seed corpus lives in fuzz/corpus/NAME. Target `all_fuzzers`
# builds them all.
function(tv_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET all_fuzzers)
    add_custom_target(all_fuzzers)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  add_dependencies(all_fuzzers ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
endfunction()

# tv_bench(NAME SOURCES file... [LIBS target...])
function(tv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
