# The Windows ZIP holds, in one folder named for the release, what `expected`
# lists below, and nothing else; its texts end their lines in CR LF.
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

# Its texts are read in Notepad and cmd.exe, whose lines end in CR LF: every
# line, the last too, ends so, and no CR or LF stands alone.
set(texts LICENSE.txt LOEMIND.txt README.txt run-poll.cmd)
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp could not make a directory.")
endif()
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${scratch}")
set(wrong)
foreach(text IN LISTS texts)
  # Read as bytes, each two hex digits and a space: file(READ) would take
  # CR LF for LF.
  file(READ "${scratch}/${folder}/${text}" bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  string(REPLACE "0d 0a " "" alone "${bytes}")
  if(NOT bytes MATCHES "0d 0a $" OR alone MATCHES "(^| )0[ad] ")
    list(APPEND wrong "${text}")
  endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
if(wrong)
  list(JOIN wrong ", " wrong)
  message(FATAL_ERROR "In ${ZIP}, these texts have lines that do not end in CR LF: ${wrong}")
endif()
