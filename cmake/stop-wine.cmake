# Ends the Wine server that start-wine.cmake started for this test run, and
# its services, and removes the run's directory, RUN. Only this run's
# server is ended: it is the one of this run's prefix.
#   cmake -DRUN=... -P stop-wine.cmake

set(ENV{WINEPREFIX} "${RUN}/prefix")
set(ENV{XDG_RUNTIME_DIR} "${RUN}/runtime")
if(IS_DIRECTORY "$ENV{WINEPREFIX}")
  # -w waits until the server has ended, which -k only asks of it; -k
  # fails where no server is left to end, which is no failure here.
  execute_process(COMMAND wineserver -k OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND wineserver -w RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineserver -w failed (${status}):\n${said}")
  endif()
endif()
file(REMOVE_RECURSE "${RUN}")
