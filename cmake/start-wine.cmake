# Starts Wine for the tests of a Windows program, in a directory of this
# test run's own, RUN: Wine's prefix in RUN/prefix, and RUN/runtime, of mode
# 700, as XDG_RUNTIME_DIR, without which Wine's services write a complaint
# into the program's standard error. The server, and the services that the
# first program starts, keep the streams they were given: were those a
# test's pipes, its reader would wait for them to end. So they are started
# here, on a log file, which a failure shows; the first run also makes the
# prefix. stop-wine.cmake ends them and removes RUN.
#   cmake -DRUN=... -DPROGRAM=poll.exe -P start-wine.cmake

set(ENV{WINEPREFIX} "${RUN}/prefix")
set(ENV{XDG_RUNTIME_DIR} "${RUN}/runtime")
set(ENV{WINEDEBUG} -all)
# A directory that a killed run of the same name left.
file(REMOVE_RECURSE "${RUN}")
file(MAKE_DIRECTORY "$ENV{WINEPREFIX}" "$ENV{XDG_RUNTIME_DIR}")
file(CHMOD "$ENV{XDG_RUNTIME_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(log "${RUN}/start.log")
execute_process(COMMAND wineserver -p INPUT_FILE /dev/null OUTPUT_FILE "${log}"
                ERROR_FILE "${log}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(READ "${log}" said)
  message(FATAL_ERROR "wineserver -p could not start (${status}):\n${said}")
endif()
# Wine's loader now and then fails to start a program (tests/runner.hpp's
# kWineFailedToStart says how often), so a second try is made; the program
# itself is for the tests to judge.
foreach(try 1 2)
  execute_process(COMMAND wine "${PROGRAM}" INPUT_FILE /dev/null OUTPUT_FILE /dev/null
                  ERROR_FILE "${log}" RESULT_VARIABLE status)
  if(status EQUAL 0)
    return()
  endif()
endforeach()
file(READ "${log}" said)
message(FATAL_ERROR "wine ${PROGRAM} failed twice (${status}):\n${said}")
