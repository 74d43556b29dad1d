# Run by cpack once it has made the .deb, so that it is the same bytes under
# any umask: cpack gives its own members (debian-binary, control.tar.gz,
# data.tar.gz) the permissions the umask left on the files it made them
# from. ar, in its deterministic mode, writes them again as 644, owned by 0,
# dated 0.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${package}.work")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(
    COMMAND "${CPACK_POLL_AR}" t "${package}"
    OUTPUT_VARIABLE members
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE listed)
  string(REPLACE "\n" ";" members "${members}")
  execute_process(COMMAND "${CPACK_POLL_AR}" x "${package}"
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE extracted)
  file(REMOVE "${package}")
  execute_process(COMMAND "${CPACK_POLL_AR}" qcD "${package}" ${members}
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE written)
  file(REMOVE_RECURSE "${work}")
  if(NOT listed EQUAL 0 OR NOT extracted EQUAL 0 OR NOT written EQUAL 0)
    message(FATAL_ERROR "${CPACK_POLL_AR} could not rewrite ${package}.")
  endif()
endforeach()
