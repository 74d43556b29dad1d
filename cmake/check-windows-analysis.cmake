# The static analysis of what only MinGW-w64 compiles (the Windows helper
# that reads a console window's screen), which no compilation database of
# the host build holds: clang-tidy with the MinGW target, given the cross
# compiler's own C++ and Windows headers, which Clang does not find by
# itself on Debian. As check-analysis.cmake does, it reads the sources
# again only where their inputs changed since they passed: here the two
# tools' versions, the flags, the .clang-tidy files and the bytes of every
# file that the cross compiler reads for them; a pass is noted in PASSED.
#   cmake -DCLANG_TIDY=clang-tidy -DCROSS_COMPILER=x86_64-w64-mingw32-g++
#         -DFLAGS=<flags;...> -DSOURCES=<file;...> -DSOURCE_DIR=...
#         -DPASSED=<file> -P check-windows-analysis.cmake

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
set(inputs)
foreach(tool "${CLANG_TIDY}" "${CROSS_COMPILER}")
  execute_process(COMMAND "${tool}" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} could not be run: ${status}")
  endif()
  string(APPEND inputs "${version}\n")
endforeach()
string(APPEND inputs "${FLAGS}\n${includes}\n")
execute_process(COMMAND "${CROSS_COMPILER}" ${FLAGS} -M ${SOURCES} OUTPUT_VARIABLE read
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR read MATCHES "\\\\ ")
  message(FATAL_ERROR "${CROSS_COMPILER} did not list what the sources read: ${status}")
endif()
string(REGEX REPLACE "(^|\n)[^:\n]*:" ";" read "${read}")
string(REGEX REPLACE "[ \t\r\n\\\\]+" ";" read "${read}")
list(FILTER read EXCLUDE REGEX "^$")
set(configs)
foreach(source IN LISTS SOURCES)
  get_filename_component(parent "${source}" DIRECTORY)
  string(FIND "${parent}/" "${SOURCE_DIR}/" inside)
  while(inside EQUAL 0)
    if(EXISTS "${parent}/.clang-tidy")
      list(APPEND configs "${parent}/.clang-tidy")
    endif()
    get_filename_component(parent "${parent}" DIRECTORY)
    string(FIND "${parent}/" "${SOURCE_DIR}/" inside)
  endwhile()
endforeach()
foreach(file IN LISTS configs read)
  file(SHA256 "${file}" hash)
  string(APPEND inputs "${file} ${hash}\n")
endforeach()
string(SHA256 key "${inputs}")
if(EXISTS "${PASSED}")
  file(READ "${PASSED}" before)
  if(before STREQUAL key)
    message(STATUS "Unchanged since they passed: ${SOURCES}")
    return()
  endif()
endif()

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
file(WRITE "${PASSED}" "${key}")
