# Run by cpack once it has made the .deb, so that it is the same bytes under
# any umask: cpack gives its own members (debian-binary, control.tar.gz,
# data.tar.gz) the permissions the umask left on the files it made them
# from. ar, in its deterministic mode, writes them again as 644, owned by 0,
# dated 0, into a new file, which replaces the package only once it is
# whole; where ar fails, both go.

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${package}.work")
  file(REMOVE_RECURSE "${work}" "${package}.part")
  file(MAKE_DIRECTORY "${work}")
  execute_process(
    COMMAND "${CPACK_POLL_AR}" t "${package}"
    OUTPUT_VARIABLE members
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE listed)
  string(REPLACE "\n" ";" members "${members}")
  set(written 1)
  if(listed EQUAL 0)
    execute_process(COMMAND "${CPACK_POLL_AR}" x "${package}"
                    WORKING_DIRECTORY "${work}" RESULT_VARIABLE extracted)
    if(extracted EQUAL 0)
      execute_process(COMMAND "${CPACK_POLL_AR}" qcD "${package}.part" ${members}
                      WORKING_DIRECTORY "${work}" RESULT_VARIABLE written)
    endif()
  endif()
  file(REMOVE_RECURSE "${work}")
  if(NOT written EQUAL 0)
    file(REMOVE "${package}" "${package}.part")
    message(FATAL_ERROR "${CPACK_POLL_AR} could not rewrite ${package}.")
  endif()
  file(RENAME "${package}.part" "${package}")
endforeach()
