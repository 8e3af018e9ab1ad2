# One helper declares every deliverable of the suite, one for every test program.
#
#   qan_deliverable(<Name> KIND shared|program|plugin
#                   SOURCES <files...> [LINKS <targets...>] [SYSTEM_LINKS <libs...>])
#   qan_test(<Name> LABEL <label> SOURCES <files...> [LINKS <targets...>])
#   qan_benchmark(<Name> SOURCES <files...> [LINKS <targets...>])

set(QAN_WARNINGS -Wall -Wextra -Werror)

function(_qan_common target)
  target_compile_options(${target} PRIVATE ${QAN_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(qan_deliverable name)
  cmake_parse_arguments(Q "" "KIND" "SOURCES;LINKS;SYSTEM_LINKS" ${ARGN})
  if(Q_KIND STREQUAL "shared" OR Q_KIND STREQUAL "plugin")
    add_library(${name} SHARED ${Q_SOURCES})
    # Built as lib<Name>.so; the module loader maps "Name" and "Name.dll" to it.
    target_compile_definitions(${name} PRIVATE QAN_BUILDING_MODULE)
  elseif(Q_KIND STREQUAL "program")
    add_executable(${name} ${Q_SOURCES})
  else()
    message(FATAL_ERROR "qan_deliverable(${name}): unknown KIND '${Q_KIND}'")
  endif()
  _qan_common(${name})
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_LINKS} PRIVATE ${Q_SYSTEM_LINKS})
endfunction()

function(qan_test name)
  cmake_parse_arguments(Q "" "LABEL" "SOURCES;LINKS" ${ARGN})
  if(NOT QAN_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${Q_SOURCES})
  _qan_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Tests reach the modules in the bin folder, as the suite's programs do.
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QAN_BIN_DIR}")
  target_link_libraries(${name} PRIVATE ${Q_LINKS} QanTestMain GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${Q_LABEL}" TIMEOUT 300)
endfunction()

function(qan_benchmark name)
  cmake_parse_arguments(Q "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT QAN_BUILD_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${Q_SOURCES})
  _qan_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "${QAN_BIN_DIR}")
  target_link_libraries(${name} PRIVATE ${Q_LINKS} benchmark::benchmark)
endfunction()
