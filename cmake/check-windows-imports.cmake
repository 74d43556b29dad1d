# poll.exe runs on any Windows as it is: it imports Windows' own DLLs alone.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=poll.exe -P check-windows-imports.cmake

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE status)
string(REGEX MATCHALL "\tDLL Name: [^\n]+" imports "${headers}")
string(REPLACE "\tDLL Name: " "" imports "${imports}")
list(SORT imports)
if(NOT status EQUAL 0 OR NOT imports STREQUAL "ADVAPI32.dll;KERNEL32.dll;msvcrt.dll")
  message(FATAL_ERROR "${PROGRAM} imports ${imports}, not just Windows' own "
                      "ADVAPI32.dll, KERNEL32.dll and msvcrt.dll.")
endif()
