# Read by ctest before the tests of a sanitizer build run (see the top-level
# CMakeLists.txt for why).
if(NOT "$ENV{ASAN_OPTIONS}" MATCHES "intercept_tls_get_addr")
  if("$ENV{ASAN_OPTIONS}" STREQUAL "")
    set(ENV{ASAN_OPTIONS} "intercept_tls_get_addr=0")
  else()
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:intercept_tls_get_addr=0")
  endif()
endif()
