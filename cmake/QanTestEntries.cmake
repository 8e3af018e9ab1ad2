# Lists a test program's GoogleTest cases and writes the ctest entries that
# run them, so that ctest spreads one program's cases over its jobs instead
# of waiting on the whole program. See qan_test in QanDeliverable.cmake.
#
# The build runs it once a test program is linked,
#
#   cmake -DPROGRAM=<program file> -DSETTINGS=<settings file> -DOUTPUT=<entries file> -P QanTestEntries.cmake
#
# and ctest runs it (qan_list_test_entries) before it reads the entries
# when they are older than the program or than the settings.
#
# The settings file (written at configure time) sets, for i in 0 .. n-1 of
# QAN_VARIANTS (a count): QAN_VARIANT_<i>_NAME (the prefix of the entries'
# names), _LAUNCHER (a command that runs the program, or empty), _FILTER (a
# GoogleTest filter, or empty), _LABELS, _TIMEOUT, _COST (seconds, or empty
# for the program's); and QAN_ENVIRONMENT,
# QAN_TESTS_PER_ENTRY, QAN_COST (seconds an entry takes, or empty),
# QAN_CMAKE_COMMAND.
#
# One entry runs the suites that follow each other in the program, whole,
# as long as they hold at most QAN_TESTS_PER_ENTRY cases together; a larger
# suite is cut into parts of at most that many cases. Each entry is one more
# process (and, under a launcher, one more start of what it starts), so
# entries are not made smaller than that.

# A text as a bracket argument of the ctest file, whatever it holds.
function(_qan_bracket out text)
  set(level "=")
  while(text MATCHES "]${level}]")
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

# Appends one entry to `entries`.
function(_qan_entry name filter)
  set(command)
  foreach(word IN LISTS launcher PROGRAM)
    _qan_bracket(quoted "${word}")
    string(APPEND command " ${quoted}")
  endforeach()
  if(NOT filter STREQUAL "")
    _qan_bracket(quoted "--gtest_filter=${filter}")
    string(APPEND command " ${quoted}")
  endif()
  _qan_bracket(quoted_name "${name}")
  _qan_bracket(quoted_labels "${labels}")
  # The entry's name names the folder of its pictures (tests/support/testing.h).
  set(environment "QAN_TEST_ENTRY=${name}")
  if(NOT QAN_ENVIRONMENT STREQUAL "")
    string(APPEND environment ";${QAN_ENVIRONMENT}")
  endif()
  _qan_bracket(quoted_environment "${environment}")
  set(text "add_test(${quoted_name}${command})\n")
  string(APPEND text "set_tests_properties(${quoted_name} PROPERTIES LABELS ${quoted_labels} TIMEOUT ${timeout}")
  string(APPEND text " ENVIRONMENT ${quoted_environment}")
  if(NOT "${cost}" STREQUAL "")
    string(APPEND text " COST ${cost}")
  endif()
  string(APPEND text ")\n")
  set(entries "${entries}${text}" PARENT_SCOPE)
endfunction()

# Appends the entry of the gathered suites (chunk_suites, chunk_count) and
# empties them.
macro(_qan_flush_chunk)
  if(NOT chunk_suites STREQUAL "")
    list(LENGTH chunk_suites chunk_suite_count)
    list(GET chunk_suites 0 first)
    if(chunk_suite_count EQUAL 1)
      set(entry_name "${variant_name}.${first}")
    else()
      math(EXPR others "${chunk_suite_count} - 1")
      set(entry_name "${variant_name}.${first}+${others}")
    endif()
    # Whole suites by their names; under a filter of the variant's, which
    # may have left some of a suite's cases out, case by case.
    set(filter "")
    if(variant_filter STREQUAL "")
      foreach(chunk_suite IN LISTS chunk_suites)
        list(APPEND filter "${chunk_suite}.*")
      endforeach()
    else()
      set(filter "${chunk_tests}")
    endif()
    list(JOIN filter ":" filter)
    _qan_entry("${entry_name}" "${filter}")
  endif()
  set(chunk_suites "")
  set(chunk_tests "")
  set(chunk_count 0)
endmacro()

# Appends the entries of one suite of the listing (suite, suite_tests).
macro(_qan_add_suite)
  list(LENGTH suite_tests suite_count)
  if(suite_count GREATER 0)
    if(suite_count GREATER QAN_TESTS_PER_ENTRY)
      _qan_flush_chunk()
      math(EXPR parts "(${suite_count} + ${QAN_TESTS_PER_ENTRY} - 1) / ${QAN_TESTS_PER_ENTRY}")
      math(EXPR per_part "(${suite_count} + ${parts} - 1) / ${parts}")
      set(part 0)
      set(part_filter "")
      set(in_part 0)
      foreach(test IN LISTS suite_tests)
        list(APPEND part_filter "${suite}.${test}")
        math(EXPR in_part "${in_part} + 1")
        if(in_part EQUAL per_part)
          math(EXPR part "${part} + 1")
          list(JOIN part_filter ":" joined)
          _qan_entry("${variant_name}.${suite}.${part}" "${joined}")
          set(part_filter "")
          set(in_part 0)
        endif()
      endforeach()
      if(NOT part_filter STREQUAL "")
        math(EXPR part "${part} + 1")
        list(JOIN part_filter ":" joined)
        _qan_entry("${variant_name}.${suite}.${part}" "${joined}")
      endif()
    else()
      math(EXPR together "${chunk_count} + ${suite_count}")
      if(together GREATER QAN_TESTS_PER_ENTRY)
        _qan_flush_chunk()
      endif()
      list(APPEND chunk_suites "${suite}")
      foreach(test IN LISTS suite_tests)
        list(APPEND chunk_tests "${suite}.${test}")
      endforeach()
      math(EXPR chunk_count "${chunk_count} + ${suite_count}")
    endif()
  endif()
endmacro()

function(qan_list_test_entries PROGRAM SETTINGS OUTPUT)
  include(${SETTINGS})
  set(entries "")
  # Listed as the tests run (cmake/sanitizer_ctest.cmake), without the leak
  # check (listing is no test), in the entries' environment.
  set(asan "$ENV{ASAN_OPTIONS}")
  if(NOT asan STREQUAL "")
    string(APPEND asan ":")
  endif()
  set(listing_environment ${QAN_CMAKE_COMMAND} -E env "ASAN_OPTIONS=${asan}intercept_tls_get_addr=0:detect_leaks=0"
      ${QAN_ENVIRONMENT})

  math(EXPR last_variant "${QAN_VARIANTS} - 1")
  foreach(v RANGE ${last_variant})
    set(variant_name "${QAN_VARIANT_${v}_NAME}")
    set(launcher "${QAN_VARIANT_${v}_LAUNCHER}")
    set(variant_filter "${QAN_VARIANT_${v}_FILTER}")
    set(labels "${QAN_VARIANT_${v}_LABELS}")
    set(timeout "${QAN_VARIANT_${v}_TIMEOUT}")
    set(cost "${QAN_VARIANT_${v}_COST}")
    if(cost STREQUAL "")
      set(cost "${QAN_COST}")
    endif()

    set(list_command "${PROGRAM}" --gtest_list_tests)
    if(NOT variant_filter STREQUAL "")
      list(APPEND list_command "--gtest_filter=${variant_filter}")
    endif()
    execute_process(COMMAND ${listing_environment} ${list_command}
                    RESULT_VARIABLE listed OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 120)
    if(NOT listed EQUAL 0)
      # The program does not even list its cases: one entry runs it whole,
      # so that ctest shows how it fails.
      message(WARNING "${PROGRAM} --gtest_list_tests failed (${listed}): ${errors}\n"
                      "ctest runs it as one entry, ${variant_name}.")
      _qan_entry("${variant_name}" "${variant_filter}")
      continue()
    endif()

    # "Suite.  # TypeParam = …" starts a suite, "  Test  # GetParam() = …" is
    # one of its cases; disabled ones are left out, as a run leaves them. The
    # comments go first: a parameter's text may hold anything.
    string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suite "")
    set(suite_tests "")
    set(chunk_suites "")
    set(chunk_tests "")
    set(chunk_count 0)
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ ].*)\\.$")
        _qan_add_suite()
        set(suite "${CMAKE_MATCH_1}")
        set(suite_tests "")
      elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
        set(test "${CMAKE_MATCH_1}")
        if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "^DISABLED_")
          list(APPEND suite_tests "${test}")
        endif()
      endif()
    endforeach()
    _qan_add_suite()
    _qan_flush_chunk()
  endforeach()

  file(WRITE "${OUTPUT}" "# Generated by cmake/QanTestEntries.cmake from ${PROGRAM} --gtest_list_tests.\n${entries}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND PROGRAM)
  qan_list_test_entries("${PROGRAM}" "${SETTINGS}" "${OUTPUT}")
endif()
