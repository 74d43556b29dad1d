# The tests use only POSIX and XSI interfaces, so that they build on macOS
# and the BSDs too: they must compile with nothing else declared. Without
# _GNU_SOURCE, libc++'s own headers fail on glibc, so only errors in the
# project's files count, fatal ones (a missing header) too. A compiler that
# cannot be run, or that fails with no error to say why, fails the check.
# FLAGS are the build's standard and the flag that chooses libc++.
#   cmake -DSOURCE_DIR=... -DCOMPILER=clang++ -DFLAGS=<flag;...>
#         -P check-tests-posix.cmake

file(GLOB sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/tests/*.cpp")
list(REMOVE_ITEM sources tests/read_console.cpp)
execute_process(
  COMMAND "${COMPILER}" ${FLAGS} -U_GNU_SOURCE -D_XOPEN_SOURCE=700
          "-DPOLL_PATH=\"poll\"" -ferror-limit=0 -fsyntax-only ${sources}
  WORKING_DIRECTORY "${SOURCE_DIR}"
  ERROR_VARIABLE diagnostics
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${COMPILER} could not be run: ${status}")
endif()
if(NOT status EQUAL 0 AND NOT diagnostics MATCHES "(^|\n)[^\n]+:[0-9]+:[0-9]+: (fatal )?error: ")
  message(FATAL_ERROR "${COMPILER} failed with status ${status}, and no error "
                      "that says why:\n${diagnostics}")
endif()
string(REGEX MATCHALL "(^|\n)tests/[^:\n]+:[0-9]+:[0-9]+: (fatal )?error[^\n]*" errors "${diagnostics}")
if(errors)
  string(REPLACE ";" "" errors "${errors}")
  message(FATAL_ERROR "The tests use more than POSIX and XSI:${errors}")
endif()
