# poll.exe, cross-built beside this build with POLL_WINDOWS=ON (the windows
# preset), under Wine: the whole suite and the launcher on pipes, what it
# imports, and Wine's own console window on a virtual display.

set(windows "${PROJECT_BINARY_DIR}/windows")
poll_add_wine(windows-wine "${windows}/poll.exe" windows_wine "" windows)
poll_add_suite(windows windows_wine ${poll_wine_environment}
               "POLL_TEST_PROGRAM=${windows}/poll.exe"
               "POLL_TEST_LAUNCHER=${windows}/run-poll.cmd")

add_test(NAME windows.imports
         COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=x86_64-w64-mingw32-objdump
                 "-DPROGRAM=${windows}/poll.exe" -P
                 "${PROJECT_SOURCE_DIR}/cmake/check-windows-imports.cmake")
set_tests_properties(windows.imports PROPERTIES LABELS windows)

# One test, as the window's tests share one Wine prefix and display, which
# take a while to make.
add_test(NAME windows.console COMMAND console_test)
set_tests_properties(
  windows.console
  PROPERTIES LABELS windows TIMEOUT 300
             ENVIRONMENT "POLL_CONSOLE_PROGRAM=${windows}/poll.exe;POLL_CONSOLE_LAUNCHER=${windows}/run-poll.cmd;POLL_CONSOLE_READER=${windows}/tests/read_console.exe")
