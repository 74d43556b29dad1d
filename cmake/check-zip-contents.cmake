# The Windows ZIP holds, in one folder named for the release, what `expected`
# lists below, and nothing else.
#   cmake -DZIP=.../poll-<version>-win64.zip -P check-zip-contents.cmake

string(REGEX REPLACE "\\.zip$" "" folder "${ZIP}")
get_filename_component(folder "${folder}" NAME)
set(expected LICENSE.txt LOEMIND.txt README.txt poll-et.html poll.exe poll.html run-poll.cmd)
list(TRANSFORM expected PREPEND "${folder}/")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${ZIP}" OUTPUT_VARIABLE listed
                RESULT_VARIABLE status)
string(REGEX MATCHALL "[^\n]+" listed "${listed}")
list(SORT listed)
if(NOT status EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${listed}\nnot\n  ${expected}")
endif()
