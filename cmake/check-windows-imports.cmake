# poll.exe runs on any Windows as it is: it imports Windows' own DLLs alone,
# those that `expected` lists.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=poll.exe -P check-windows-imports.cmake

set(expected ADVAPI32.dll KERNEL32.dll msvcrt.dll)
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE status)
string(REGEX MATCHALL "\tDLL Name: [^\n]+" imports "${headers}")
string(REPLACE "\tDLL Name: " "" imports "${imports}")
list(SORT imports)
if(NOT status EQUAL 0 OR NOT imports STREQUAL expected)
  list(JOIN expected ", " expected)
  message(FATAL_ERROR "${PROGRAM} imports ${imports}, not just Windows' own ${expected}.")
endif()
