# Run by cpack once it has made a package, to make it the same bytes
# whoever builds it and under any umask.
#
# A .deb: cpack gives its own members (debian-binary, control.tar.gz,
# data.tar.gz) the permissions the umask left on the files it made them
# from. ar, in its deterministic mode, writes them again as 644, owned by 0,
# dated 0.
#
# A ZIP: cpack takes the files in the order the file system lists them and
# records the builder's user and group. Info-ZIP's zip writes them again in
# a fixed order, with neither, dated by the release, 644 (755 for a program).

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${package}.work")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  if(package MATCHES "\\.deb$")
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
    if(NOT listed EQUAL 0 OR NOT extracted EQUAL 0 OR NOT written EQUAL 0)
      message(FATAL_ERROR "${CPACK_POLL_AR} could not rewrite ${package}.")
    endif()
  elseif(package MATCHES "\\.zip$")
    find_program(ZIP zip)
    if(NOT ZIP)
      message(FATAL_ERROR "A ZIP that rebuilds byte for byte is written by "
                          "Info-ZIP's zip. On Debian or Ubuntu: sudo apt-get install zip")
    endif()
    file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${work}")
    file(GLOB_RECURSE files RELATIVE "${work}" "${work}/*")
    list(SORT files)
    foreach(file IN LISTS files)
      set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      if(file MATCHES "\\.exe$")
        list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
      endif()
      file(CHMOD "${work}/${file}" PERMISSIONS ${mode})
      execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${file}"
                      WORKING_DIRECTORY "${work}" RESULT_VARIABLE dated)
      if(NOT dated EQUAL 0)
        message(FATAL_ERROR "touch could not date ${work}/${file}.")
      endif()
    endforeach()
    file(REMOVE "${package}")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${ZIP}" -q -X -D -9 "${package}" ${files}
      WORKING_DIRECTORY "${work}"
      RESULT_VARIABLE written)
    if(NOT written EQUAL 0)
      message(FATAL_ERROR "zip could not rewrite ${package}.")
    endif()
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
