# Starts Wine for the tests of a Windows program, in the environment that
# they share: WINEPREFIX, a directory of the build's own, and
# XDG_RUNTIME_DIR, of mode 700, without which Wine's services write a
# complaint into the program's standard error. The server, and the services
# that the first program starts, keep the streams they were given: were
# those a test's pipes, its reader would wait for them to end. So they are
# started here, on /dev/null; the first run also makes the prefix.
#   cmake -DPROGRAM=poll.exe -P start-wine.cmake

file(MAKE_DIRECTORY "$ENV{WINEPREFIX}" "$ENV{XDG_RUNTIME_DIR}")
file(CHMOD "$ENV{XDG_RUNTIME_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND wineserver -p INPUT_FILE /dev/null OUTPUT_FILE /dev/null
                ERROR_FILE /dev/null RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineserver could not start.")
endif()
# The loader now and then fails to start a program; the tests' runner makes
# such a run again, and so the first one here may fail.
execute_process(COMMAND wine "${PROGRAM}" INPUT_FILE /dev/null OUTPUT_FILE /dev/null
                ERROR_FILE /dev/null)
