# Writes the CTest cases of the window tests, one per test function that the
# built binary itself reports, so a new function is a new case without a list
# to keep. Run after each build of the binary:
#   cmake -D TEST_EXECUTABLE=... -D TEST_FILE=... [-D TEST_EMULATOR=...] -P discover_window_tests.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" -functions
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions failed (${status}):\n${errors}")
endif()

string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${output}")
if(NOT functions)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions listed no test functions:\n${output}")
endif()

set(script "# Written by discover_window_tests.cmake from ${TEST_EXECUTABLE} -functions\n")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" name "${function}")
  string(APPEND script
    "add_test([=[window.${name}]=] ${TEST_EMULATOR} [=[${TEST_EXECUTABLE}]=] [=[${name}]=])\n"
    "set_tests_properties([=[window.${name}]=] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 120)\n")
endforeach()
file(WRITE "${TEST_FILE}" "${script}")
