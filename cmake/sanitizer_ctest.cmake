# Read by ctest before the tests of a sanitizer build run (see the top-level
# CMakeLists.txt for why).
#
# AddressSanitizer holds back up to 256 MiB of freed memory in every process
# (its quarantine) to catch a use after free. A walk's suite is some ten such
# processes that live for minutes (the server, each service, the desktop),
# and each fills its quarantine within a minute: 3.6 GB a suite, 1.2 GB with
# the 32 MiB set here. Eleven entries at once ran eight or nine suites and
# the machine out of its 24 GB: the kernel killed the office and a server, and
# every other process stalled while memory was found. A use after a free is
# still caught while less than 32 MiB was freed in between.
foreach(option "intercept_tls_get_addr=0" "quarantine_size_mb=32")
  string(REGEX REPLACE "=.*" "" name "${option}")
  if(NOT "$ENV{ASAN_OPTIONS}" MATCHES "${name}")
    if("$ENV{ASAN_OPTIONS}" STREQUAL "")
      set(ENV{ASAN_OPTIONS} "${option}")
    else()
      set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:${option}")
    endif()
  endif()
endforeach()
