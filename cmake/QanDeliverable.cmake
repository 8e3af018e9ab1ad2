# One helper declares every deliverable of the suite, one for every test program.
#
#   qan_deliverable(<Name> KIND shared|program|plugin [VERSION <a.b.c.d>]
#                   SOURCES <files...> [LINKS <targets...>] [SYSTEM_LINKS <libs...>])
#   qan_archive(<Name> SOURCES <files...> [LINKS <targets...>] [SYSTEM_LINKS <libs...>])
#   qan_test(<Name> LABEL <label> SOURCES <files...> [LINKS <targets...>])
#   qan_test_environment(<test> <NAME=value>...)
#   qan_test_variant(<Name> PROGRAM <test> LABEL <label> [LAUNCHER <command...>]
#                    [FILTER <gtest filter>] [TIMEOUT <seconds>] [COST <seconds>])
#   qan_benchmark(<Name> [NO_LOAD] SOURCES <files...> [LINKS <targets...>])
#   qan_test_helper(<Name> FOR <test> DEFINE <macro> SOURCES <files...> [LINKS <targets...>])
#   qan_fuzzer(<Name> SOURCES <files...> [LINKS <targets...>] [INSTRUMENT <targets...>])
#
# Every deliverable carries a version record (platform/versionrecord.h) with the
# suite's version, or its own VERSION.
#
# A test program is not one ctest entry: once it is linked, the build lists
# its cases and writes entries of a few suites each (cmake/QanTestEntries.cmake),
# named <Name>.<first suite>[+<more suites>], or <Name>.<suite>.<part> for a
# large suite cut in parts, so that ctest runs one program's cases on all its
# jobs and no entry lasts long (ctest -R <Name> still picks them all). What
# every entry of a program needs in its environment goes through
# qan_test_environment; a variant runs the program's cases once more, under
# a launcher (scripts/with-postgres.sh) or only those of a filter, as entries
# <Name>.<…> of its own. QAN_TESTS_PER_ENTRY bounds the cases of one entry.
#
# The build is kept fast here, for every target at once:
# - unity builds: the sources of each target are compiled in batches of
#   QAN_UNITY_BATCH_SIZE files, those of test programs in batches of
#   QAN_TEST_UNITY_BATCH_SIZE (larger: each batch of a test program first
#   spends a second or two on GoogleTest's header templates alone);
#   -DQAN_UNITY_BUILD=OFF compiles file by file, e.g. to find a missing
#   include or to debug a single file. Helpers in anonymous namespaces
#   therefore need names unique within their target;
# - modules share one precompiled header (the common standard headers,
#   cmake/pch/common.h), test programs another (GoogleTest besides,
#   cmake/pch/tests.h); -DQAN_PRECOMPILED_HEADERS=OFF leaves them out;
# - a test program that builds in all the sources of a library (to reach
#   what the library does not export) links the library's own objects
#   instead of compiling them a second time.

set(QAN_WARNINGS -Wall -Wextra -Werror)
# g++ 12 at -O2/-O3 warns falsely about std::string concatenation and about
# copies into fixed arrays (GCC bugs 105329, 105651); they stay warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QAN_WARNINGS -Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=stringop-overread
       -Wno-error=array-bounds)
endif()
# clang (the fuzzer build) reports fields kept for a record's layout and
# handlers that overload a base's by name; they stay warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND QAN_WARNINGS -Wno-error=unused-private-field -Wno-error=overloaded-virtual)
endif()
# Handles (window, module) cross the C exports as one-word structs with C++
# conveniences; their layout and return convention are those of the plain C
# struct, so clang's warning about them stays a warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND QAN_WARNINGS -Wno-error=return-type-c-linkage)
endif()
set(QAN_SUITE_VERSION 8.3.61.0)

option(QAN_UNITY_BUILD "Compile the sources of each target in batches (unity build)" ON)
set(QAN_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of a unity build")
set(QAN_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per batch of a test program's unity build")
set(CMAKE_UNITY_BUILD ${QAN_UNITY_BUILD})
option(QAN_PRECOMPILED_HEADERS "Precompile the common headers of modules and test programs" ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QAN_UNITY_BATCH_SIZE})
# ccache caches compiles that use a precompiled header only when told to
# overlook the header's macros and time stamps.
if(CCACHE_PROGRAM AND QAN_PRECOMPILED_HEADERS)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
# In a batch a source file is no longer the main file, so g++ would take a
# class defined in it with a member of an anonymous-namespace type for one
# defined in a header.
if(QAN_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QAN_WARNINGS -Wno-subobject-linkage)
endif()

function(_qan_common target)
  target_compile_options(${target} PRIVATE ${QAN_WARNINGS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# <out> = the given sources as absolute paths (relative to the current
# source folder).
function(_qan_absolute_sources out)
  set(result)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "^\\$<")
      # Another target's objects, as they stand.
      list(APPEND result ${source})
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND result ${path})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# <out> = <sources> less those of every deliverable whose sources are all
# among them; <owners> = those deliverables.
function(_qan_split_deliverable_sources out owners)
  _qan_absolute_sources(remaining ${ARGN})
  set(found)
  get_property(deliverables GLOBAL PROPERTY QAN_DELIVERABLES)
  foreach(deliverable IN LISTS deliverables)
    get_property(own GLOBAL PROPERTY QAN_SOURCES_OF_${deliverable})
    if(NOT own)
      continue()
    endif()
    set(all_in TRUE)
    foreach(source IN LISTS own)
      if(NOT source IN_LIST remaining)
        set(all_in FALSE)
        break()
      endif()
    endforeach()
    if(all_in)
      list(REMOVE_ITEM remaining ${own})
      list(APPEND found ${deliverable})
    endif()
  endforeach()
  set(${out} ${remaining} PARENT_SCOPE)
  set(${owners} ${found} PARENT_SCOPE)
endfunction()

# Precompiled headers: one for the modules (cmake/pch/common.h) and one for
# the test programs (cmake/pch/tests.h), each built once by a small target of
# its own and reused by every module or test program (g++ accepts a header
# across the targets' differing definitions; other compilers get one per
# target). Qt compiles programs as position-independent code (-fPIC, not
# -fPIE), so the test programs that link Qt Widgets share the header built
# once more with Qt's flags; modules are position-independent already and
# share the modules' header whether they link Qt or not.
function(_qan_pch target kind)
  cmake_parse_arguments(P "" "" "LINKS" ${ARGN})
  if(NOT QAN_PRECOMPILED_HEADERS)
    return()
  endif()
  set(qt_links)
  foreach(link IN LISTS P_LINKS)
    if(link MATCHES "^Qt[0-9]*::")
      list(APPEND qt_links ${link})
    endif()
  endforeach()
  if(kind STREQUAL "tests")
    set(header ${PROJECT_SOURCE_DIR}/cmake/pch/tests.h)
    set(donor QanTestPch)
    if("Qt6::Widgets" IN_LIST qt_links)
      set(donor QanQtTestPch)
    elseif(qt_links)
      # Other Qt flags: a header of its own.
      target_precompile_headers(${target} PRIVATE ${header})
      return()
    endif()
  else()
    set(header ${PROJECT_SOURCE_DIR}/cmake/pch/common.h)
    set(donor QanModulePch)
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} PRIVATE ${header})
    return()
  endif()
  if(NOT TARGET ${donor})
    set(donor_source ${CMAKE_BINARY_DIR}/${donor}.cpp)
    file(CONFIGURE OUTPUT ${donor_source} CONTENT
      "// Generated: the target that builds a precompiled header for the others.\nint main() { return 0; }\n")
    if(kind STREQUAL "tests")
      # Built as the test programs are, with their flags (and Qt's, for
      # those that link Qt).
      add_executable(${donor} ${donor_source})
      set_target_properties(${donor} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
      _qan_test_code(${donor})
      target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock)
      if(donor STREQUAL "QanQtTestPch")
        target_link_libraries(${donor} PRIVATE Qt6::Widgets)
      endif()
    else()
      add_library(${donor} OBJECT ${donor_source})
      target_compile_definitions(${donor} PRIVATE QAN_BUILDING_MODULE)
    endif()
    _qan_common(${donor})
    target_precompile_headers(${donor} PRIVATE ${header})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

function(qan_deliverable name)
  cmake_parse_arguments(Q "" "KIND;VERSION" "SOURCES;LINKS;SYSTEM_LINKS" ${ARGN})
  if(NOT Q_VERSION)
    set(Q_VERSION ${QAN_SUITE_VERSION})
  endif()
  string(REPLACE "." ";" _qan_parts ${Q_VERSION})
  list(LENGTH _qan_parts _qan_count)
  if(NOT _qan_count EQUAL 4)
    message(FATAL_ERROR "qan_deliverable(${name}): VERSION must have four numbers")
  endif()
  string(REPLACE ";" ", " _qan_numbers "${_qan_parts}")
  set(_qan_version_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.cpp)
  file(CONFIGURE OUTPUT ${_qan_version_source} CONTENT
    "// Generated by qan_deliverable: the version record of ${name}.\n#include \"platform/versionrecord.h\"\nQAN_MODULE_VERSION(${_qan_numbers}, \"${Q_VERSION}\", \"${name}\");\n")
  # The version record stays out of the batches, so that a test program can
  # take the deliverable's other objects without it. It needs none of the
  # precompiled header, whose loading would cost several times its compile.
  set_source_files_properties(${_qan_version_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
    SKIP_PRECOMPILE_HEADERS ON)
  _qan_absolute_sources(_qan_own_sources ${Q_SOURCES})
  if(Q_KIND STREQUAL "program")
    # A program that carries a whole module's sources takes that module's
    # objects (position-independent, which a program links as well) rather
    # than compiling them a second time.
    _qan_split_deliverable_sources(Q_SOURCES owners ${Q_SOURCES})
    foreach(owner IN LISTS owners)
      list(APPEND Q_SOURCES "$<FILTER:$<TARGET_OBJECTS:${owner}>,EXCLUDE,/${owner}_version\\.cpp\\.o$>")
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY QAN_DELIVERABLES ${name})
  set_property(GLOBAL PROPERTY QAN_SOURCES_OF_${name} ${_qan_own_sources})
  list(APPEND Q_SOURCES ${_qan_version_source})
  if(Q_KIND STREQUAL "shared" OR Q_KIND STREQUAL "plugin")
    add_library(${name} SHARED ${Q_SOURCES})
    # Built as lib<Name>.so; the module loader maps "Name" and "Name.dll" to it.
    target_compile_definitions(${name} PRIVATE QAN_BUILDING_MODULE)
    _qan_pch(${name} modules LINKS ${Q_LINKS} ${Q_SYSTEM_LINKS})
  elseif(Q_KIND STREQUAL "program")
    add_executable(${name} ${Q_SOURCES})
  else()
    message(FATAL_ERROR "qan_deliverable(${name}): unknown KIND '${Q_KIND}'")
  endif()
  _qan_common(${name})
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_LINKS} PRIVATE ${Q_SYSTEM_LINKS})
endfunction()

# Code compiled once with the modules' flags, as position-independent
# objects, for several targets to share: `kind` STATIC (an archive each links)
# or OBJECT (objects each takes in full).
function(_qan_shared_code name kind)
  cmake_parse_arguments(Q "" "" "SOURCES;LINKS;SYSTEM_LINKS" ${ARGN})
  add_library(${name} ${kind} ${Q_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${name} PRIVATE QAN_BUILDING_MODULE)
  _qan_pch(${name} modules LINKS ${Q_LINKS} ${Q_SYSTEM_LINKS})
  _qan_common(${name})
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Q_LINKS} ${Q_SYSTEM_LINKS})
endfunction()

# Sources that several modules, programs and test programs build in (each
# keeps its own copy of what they hold, as with the sources themselves):
# a static archive linked by each.
function(qan_archive name)
  _qan_shared_code(${name} STATIC ${ARGN})
endfunction()

# Sources that a program and its test programs build in whole (the program's
# own code, less its main): objects each takes in full (a name looked up at
# run time stays in, as a static archive would not keep it).
function(qan_objects name)
  _qan_shared_code(${name} OBJECT ${ARGN})
endfunction()

# AddressSanitizer's checks of memory accesses: written out in line (the
# compiler's default), or calls into its run-time, which do the same checks
# and give the same reports in about a tenth less code, compiled about 6%
# faster, but run slower. QAN_ASAN_CALLS=tests (the default) calls from the
# test programs' own code only, whose run costs little; =all from the
# product's code too (its units compile about 5% faster, but the tests then
# spend about a sixth more processor time); =off from none.
set(QAN_ASAN_CALLS tests CACHE STRING "Code whose AddressSanitizer checks are calls: tests, all or off")
set_property(CACHE QAN_ASAN_CALLS PROPERTY STRINGS tests all off)
set(QAN_ASAN_CALL_OPTIONS)
if(QAN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QAN_ASAN_CALL_OPTIONS --param=asan-instrumentation-with-call-threshold=0)
  if(QAN_ASAN_CALLS STREQUAL "all")
    add_compile_options(${QAN_ASAN_CALL_OPTIONS})
  endif()
endif()

# The sanitizer build checks the product's code with both sanitizers. Test
# code keeps AddressSanitizer (a fault of the product in a test's stack or
# global buffer is found only there) but not UndefinedBehaviorSanitizer,
# whose checks of test code cost about a quarter of the test programs'
# compile and find nothing in the product.
function(_qan_test_code target)
  if(QAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    if(QAN_ASAN_CALLS STREQUAL "tests")
      target_compile_options(${target} PRIVATE ${QAN_ASAN_CALL_OPTIONS})
    endif()
  endif()
endfunction()

# TRUE when every source is a test's own (in a tests folder); a test program
# that compiles product sources itself, rather than taking a module's
# objects, keeps both sanitizers, so that no product code goes unchecked.
function(_qan_only_test_sources out)
  set(result TRUE)
  foreach(source IN LISTS ARGN)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT path MATCHES "/tests/")
      set(result FALSE)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(qan_test name)
  cmake_parse_arguments(Q "" "LABEL" "SOURCES;LINKS" ${ARGN})
  if(NOT QAN_BUILD_TESTS)
    return()
  endif()
  # Sources of a whole deliverable come as that deliverable's objects.
  _qan_split_deliverable_sources(Q_SOURCES owners ${Q_SOURCES})
  foreach(owner IN LISTS owners)
    list(APPEND Q_SOURCES "$<FILTER:$<TARGET_OBJECTS:${owner}>,EXCLUDE,/${owner}_version\\.cpp\\.o$>")
  endforeach()
  # Product sources a test program builds in (parts of a module whose hidden
  # code the tests reach) compile apart, as objects with the product's checks,
  # so that the test program's own code keeps the test code's lighter ones.
  set(own)
  set(product)
  foreach(source IN LISTS Q_SOURCES)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(source MATCHES "^\\$<" OR path MATCHES "/tests/")
      list(APPEND own ${source})
    else()
      list(APPEND product ${source})
    endif()
  endforeach()
  if(product AND own)
    add_library(${name}_product OBJECT ${product})
    set_target_properties(${name}_product PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_definitions(${name}_product PRIVATE QAN_BUILDING_MODULE
      $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}_product PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    _qan_pch(${name}_product modules LINKS ${Q_LINKS})
    _qan_common(${name}_product)
    target_link_libraries(${name}_product PRIVATE ${Q_LINKS})
    set(Q_SOURCES ${own} $<TARGET_OBJECTS:${name}_product>)
  endif()
  add_executable(${name} ${Q_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${QAN_TEST_UNITY_BATCH_SIZE})
  _qan_common(${name})
  _qan_only_test_sources(only_tests ${Q_SOURCES})
  if(only_tests)
    _qan_test_code(${name})
  endif()
  _qan_pch(${name} tests LINKS ${Q_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Tests reach the modules in the bin folder, as the suite's programs do.
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QAN_BIN_DIR}")
  target_link_libraries(${name} PRIVATE ${Q_LINKS} QanTestMain GTest::gtest GTest::gmock)
  _qan_test_entries(${name})
  qan_test_variant(${name} PROGRAM ${name} LABEL ${Q_LABEL} TIMEOUT 300)
endfunction()

set(QAN_TESTS_PER_ENTRY 24 CACHE STRING "Test cases of a test program that one ctest entry runs at most")

# The entries of a test program: listed by the build once the program is
# linked (the settings are written once every variant is known, at the end
# of the configuration), included by ctest from the program's folder.
function(_qan_test_entries name)
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${name}.entries-settings.cmake)
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}.entries.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}.ctest.cmake)
  set_target_properties(${name} PROPERTIES QAN_TEST_SETTINGS ${settings})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DSETTINGS=${settings} -DOUTPUT=${entries}
            -P ${PROJECT_SOURCE_DIR}/cmake/QanTestEntries.cmake
    VERBATIM)
  # What ctest reads: the entries, listed again first when they are older
  # than the program, the settings or the script that writes them (the
  # program was built by other means, or the configuration changed); until
  # the program is built, one entry that says so and fails.
  string(CONFIGURE [==[
set(program [[$<TARGET_FILE:@name@>]])
if(NOT EXISTS "${program}")
  add_test(@name@_NOT_BUILT [[@CMAKE_COMMAND@]] -E echo "@name@ is not built: build it before ctest runs")
  set_tests_properties(@name@_NOT_BUILT PROPERTIES WILL_FAIL TRUE)
else()
  if(NOT EXISTS [[@entries@]] OR "${program}" IS_NEWER_THAN [[@entries@]] OR [[@settings@]] IS_NEWER_THAN [[@entries@]]
     OR [[@PROJECT_SOURCE_DIR@/cmake/QanTestEntries.cmake]] IS_NEWER_THAN [[@entries@]])
    include([[@PROJECT_SOURCE_DIR@/cmake/QanTestEntries.cmake]])
    qan_list_test_entries("${program}" [[@settings@]] [[@entries@]])
  endif()
  include([[@entries@]])
endif()
]==] stub @ONLY)
  file(GENERATE OUTPUT ${include} CONTENT "${stub}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
  set_property(GLOBAL APPEND PROPERTY QAN_TEST_PROGRAMS ${name})
  get_property(deferred GLOBAL PROPERTY QAN_TEST_SETTINGS_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY QAN_TEST_SETTINGS_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _qan_write_test_settings)
  endif()
endfunction()

# Environment that every entry of the test program runs with.
function(qan_test_environment name)
  if(TARGET ${name})
    set_property(TARGET ${name} APPEND PROPERTY QAN_TEST_ENVIRONMENT ${ARGN})
  endif()
endfunction()

# The cases of a test program run once more (or, for the program's own
# entries, at all): under LAUNCHER, only those of FILTER. COST (seconds) is
# about how long each of the variant's entries takes, where it differs from
# the program's QAN_TEST_COST: a few long cases given an entry of their own.
function(qan_test_variant name)
  cmake_parse_arguments(Q "" "PROGRAM;LABEL;FILTER;TIMEOUT;COST" "LAUNCHER" ${ARGN})
  if(NOT TARGET ${Q_PROGRAM})
    return()
  endif()
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  get_target_property(count ${Q_PROGRAM} QAN_TEST_VARIANT_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  foreach(field NAME LABEL FILTER TIMEOUT LAUNCHER COST)
    if(field STREQUAL "NAME")
      set(value ${name})
    else()
      set(value "${Q_${field}}")
    endif()
    set_property(TARGET ${Q_PROGRAM} PROPERTY QAN_TEST_VARIANT_${count}_${field} "${value}")
  endforeach()
  math(EXPR count "${count} + 1")
  set_target_properties(${Q_PROGRAM} PROPERTIES QAN_TEST_VARIANT_COUNT ${count})
endfunction()

# At the end of the configuration: each test program's settings for the
# build's listing (cmake/QanTestEntries.cmake), written only when they change.
function(_qan_write_test_settings)
  get_property(programs GLOBAL PROPERTY QAN_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    get_target_property(count ${program} QAN_TEST_VARIANT_COUNT)
    get_target_property(environment ${program} QAN_TEST_ENVIRONMENT)
    if(NOT environment)
      set(environment "")
    endif()
    # A program whose cases each take long sets fewer of them an entry
    # (its target property QAN_TESTS_PER_ENTRY).
    get_target_property(per_entry ${program} QAN_TESTS_PER_ENTRY)
    if(NOT per_entry)
      set(per_entry ${QAN_TESTS_PER_ENTRY})
    endif()
    # A program whose entries each take long (half a minute, against a few
    # seconds for most) says about how long (its target property
    # QAN_TEST_COST, in seconds): ctest starts the entries of the highest cost
    # first, so that none of them is left to run alone at the end. Once a
    # build folder has run its tests, ctest goes by the times it measured.
    get_target_property(cost ${program} QAN_TEST_COST)
    if(NOT cost)
      set(cost "")
    endif()
    set(text "# Generated by qan_test (cmake/QanDeliverable.cmake).\n")
    string(APPEND text "set(QAN_TESTS_PER_ENTRY ${per_entry})\n")
    string(APPEND text "set(QAN_COST [==[${cost}]==])\n")
    string(APPEND text "set(QAN_ENVIRONMENT [==[${environment}]==])\n")
    string(APPEND text "set(QAN_VARIANTS ${count})\n")
    math(EXPR last "${count} - 1")
    foreach(v RANGE ${last})
      foreach(field NAME LABEL FILTER TIMEOUT LAUNCHER COST)
        get_target_property(value ${program} QAN_TEST_VARIANT_${v}_${field})
        if(NOT value)
          set(value "")
        endif()
        if(field STREQUAL "LABEL")
          set(field LABELS)
        endif()
        string(APPEND text "set(QAN_VARIANT_${v}_${field} [==[${value}]==])\n")
      endforeach()
    endforeach()
    string(APPEND text "set(QAN_CMAKE_COMMAND [==[${CMAKE_COMMAND}]==])\n")
    get_target_property(settings ${program} QAN_TEST_SETTINGS)
    set(before "")
    if(EXISTS ${settings})
      file(READ ${settings} before)
    endif()
    if(NOT before STREQUAL text)
      file(WRITE ${settings} "${text}")
    endif()
  endforeach()
endfunction()

# A program that a test program starts as a second process; the test finds
# it through the path in <macro>.
function(qan_test_helper name)
  cmake_parse_arguments(Q "" "FOR;DEFINE" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  _qan_common(${name})
  _qan_only_test_sources(only_tests ${Q_SOURCES})
  if(only_tests)
    _qan_test_code(${name})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${QAN_BIN_DIR}")
  target_link_libraries(${name} PRIVATE ${Q_LINKS})
  add_dependencies(${Q_FOR} ${name})
  target_compile_definitions(${Q_FOR} PRIVATE ${Q_DEFINE}="$<TARGET_FILE:${name}>")
endfunction()

function(qan_benchmark name)
  cmake_parse_arguments(Q "NO_LOAD" "" "SOURCES;LINKS" ${ARGN})
  if(NOT QAN_BUILD_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  # Every benchmark prints the load average as its run starts and ends (not
  # the helper programs a benchmark times, NO_LOAD).
  if(Q_NO_LOAD)
    add_executable(${name} ${Q_SOURCES})
  else()
    add_executable(${name} ${Q_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/benchload.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/benchload.cpp TARGET_DIRECTORY ${name}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  _qan_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "${QAN_BIN_DIR}")
  target_link_libraries(${name} PRIVATE ${Q_LINKS} benchmark::benchmark)
endfunction()

# A libFuzzer program (only with QAN_FUZZERS, which needs clang), beside the
# modules; the INSTRUMENT libraries are compiled for coverage guidance too.
function(qan_fuzzer name)
  cmake_parse_arguments(Q "" "" "SOURCES;LINKS;INSTRUMENT" ${ARGN})
  if(NOT QAN_FUZZERS)
    return()
  endif()
  foreach(library IN LISTS Q_INSTRUMENT)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  add_executable(${name} ${Q_SOURCES})
  _qan_common(${name})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QAN_BIN_DIR}")
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${Q_LINKS})
endfunction()
