# poll.exe, cross-built beside this build with POLL_WINDOWS=ON (the windows
# preset), under Wine: the whole suite on pipes, what it imports, and Wine's
# own console window on a virtual display, with the launcher beside it.

set(windows "${PROJECT_BINARY_DIR}/windows")
poll_add_wine_suite(windows "${windows}/poll.exe" "${windows}/poll.exe" "")

add_test(NAME windows.imports
         COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=x86_64-w64-mingw32-objdump
                 "-DPROGRAM=${windows}/poll.exe" -P
                 "${PROJECT_SOURCE_DIR}/cmake/check-windows-imports.cmake")
set_tests_properties(windows.imports PROPERTIES LABELS windows)

poll_add_console(windows "${windows}/poll.exe" "${windows}/run-poll.cmd" "")

# The console window's tests fail once another X server has taken their
# display (display-replaced.sh), on a display of their own, after the
# window's fixture has its display, so that the two do not race for one.
poll_run_directory(display-replaced)
poll_when_read([=[
add_test(windows.console_refuses_a_replaced_display sh
  "@PROJECT_SOURCE_DIR@/tests/display-replaced.sh" "$<TARGET_FILE:fixture>"
  "$<TARGET_FILE:console_test>")
set_tests_properties(windows.console_refuses_a_replaced_display PROPERTIES LABELS windows
  TIMEOUT 120 DEPENDS windows-display.start
  ENVIRONMENT "POLL_CONSOLE_RUN=${display-replaced};${display-replaced_wine}")
]=])

# A fixture names each tool that it needs and that is missing, with its
# package: here, with nothing on PATH, all of them.
add_test(NAME windows.console_names_missing_tools COMMAND fixture start-display)
set_tests_properties(
  windows.console_names_missing_tools
  PROPERTIES LABELS windows ENVIRONMENT "PATH=${CMAKE_CURRENT_BINARY_DIR}/no-tools"
             PASS_REGULAR_EXPRESSION
             "These programs are missing from PATH: Xvfb \\(Debian's xvfb\\), xdotool \\(Debian's xdotool\\), wine \\(Debian's wine\\), wineboot \\(Debian's wine\\), wineserver \\(Debian's wine\\)\n")

# A run that ends before its fixtures' stops leaves nothing running
# (interrupted-run.sh).
poll_run_directory(interrupted-wine)
poll_run_directory(interrupted-display)
poll_when_read([=[
add_test(windows.interrupted_run_leaves_no_process sh
  "@PROJECT_SOURCE_DIR@/tests/interrupted-run.sh" "$<TARGET_FILE:fixture>"
  "@windows@/poll.exe" "${interrupted-wine}" "${interrupted-display}" ${interrupted-wine_wine})
set_tests_properties(windows.interrupted_run_leaves_no_process PROPERTIES LABELS windows
  TIMEOUT 240)
]=])
