# Run by cpack once it has made the package. cpack gives the .deb's own
# members (debian-binary, control.tar.gz, data.tar.gz) the permissions the
# packager's umask left on the files it made them from; rewritten by ar in
# its deterministic mode, they are 644, owned by 0, dated 0, whatever the umask.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(members "${package}.members")
  file(REMOVE_RECURSE "${members}")
  file(MAKE_DIRECTORY "${members}")
  execute_process(
    COMMAND "${CPACK_POLL_AR}" t "${package}"
    OUTPUT_VARIABLE names
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE listed)
  execute_process(COMMAND "${CPACK_POLL_AR}" x "${package}"
                  WORKING_DIRECTORY "${members}" RESULT_VARIABLE extracted)
  string(REPLACE "\n" ";" names "${names}")
  file(REMOVE "${package}")
  execute_process(COMMAND "${CPACK_POLL_AR}" qcD "${package}" ${names}
                  WORKING_DIRECTORY "${members}" RESULT_VARIABLE written)
  file(REMOVE_RECURSE "${members}")
  if(NOT listed EQUAL 0 OR NOT extracted EQUAL 0 OR NOT written EQUAL 0)
    message(FATAL_ERROR "${CPACK_POLL_AR} could not rewrite ${package}.")
  endif()
endforeach()
