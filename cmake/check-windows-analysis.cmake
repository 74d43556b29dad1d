# The static analysis of what only MinGW-w64 compiles (the Windows helper
# that reads a console window's screen), which no compilation database of
# the host build holds: clang-tidy with the MinGW target, given the cross
# compiler's own C++ and Windows headers, which Clang does not find by
# itself on Debian.
#   cmake -DCLANG_TIDY=clang-tidy -DCROSS_COMPILER=x86_64-w64-mingw32-g++
#         -DFLAGS=<flags;...> -DSOURCES=<file;...> -P check-windows-analysis.cmake

execute_process(COMMAND "${CROSS_COMPILER}" -x c++ -E -v - INPUT_FILE /dev/null
                OUTPUT_QUIET ERROR_VARIABLE search RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT search MATCHES "search starts here:\n(.*)\nEnd of search list")
  message(FATAL_ERROR "${CROSS_COMPILER} did not say where its headers are:\n${search}")
endif()
string(REGEX MATCHALL "[^\n]+" directories "${CMAKE_MATCH_1}")
set(includes)
foreach(directory IN LISTS directories)
  string(STRIP "${directory}" directory)
  # Of GCC's own directories, only its C++ library's: Clang gives its own
  # intrinsics.
  if(NOT directory MATCHES "/include(-fixed)?$" OR directory MATCHES "/c\\+\\+|/x86_64-w64-mingw32/include$")
    list(APPEND includes -isystem "${directory}")
  endif()
endforeach()
# misc-use-internal-linkage (clang-tidy 19) knows main as an entry point,
# but not wmain, the one that -municode asks for.
execute_process(
  COMMAND "${CLANG_TIDY}" -quiet --checks=-misc-use-internal-linkage ${SOURCES} --
          --target=x86_64-w64-mingw32 -nostdinc++
          ${includes} ${FLAGS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-tidy found faults, or could not run: ${status}")
endif()
