# Run by cpack once it has made the .deb, so that it is the same bytes under
# any umask and dated as the release: cpack gives its own members
# (debian-binary, control.tar.gz, data.tar.gz) the permissions the umask
# left on the files it made them from, and the time it made them. The
# package is written again here, its members in the same order, as dpkg-deb
# writes one: each member 100644, owned by 0, dated SOURCE_DATE_EPOCH. The
# new file replaces the package only once it is whole; where it cannot be
# written, both go.

set(date "$ENV{SOURCE_DATE_EPOCH}")
if(NOT date MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"${date}\", not a number of seconds.")
endif()

# An ar member's header: its name, date, owner, group, mode and size, each
# padded with spaces to its field, then its end mark.
function(poll_ar_header file name)
  file(SIZE "${file}" size)
  set(header)
  foreach(field "${name}:16" "${date}:12" "0:6" "0:6" "100644:8" "${size}:10")
    string(REGEX MATCH "^(.*):([0-9]+)$" field "${field}")
    set(value "${CMAKE_MATCH_1}")
    string(LENGTH "${value}" length)
    if(length GREATER CMAKE_MATCH_2)
      message(FATAL_ERROR "${value} does not fit an ar header's field.")
    endif()
    math(EXPR pad "${CMAKE_MATCH_2} - ${length}")
    string(REPEAT " " ${pad} spaces)
    string(APPEND header "${value}${spaces}")
  endforeach()
  file(WRITE "${file}.header" "${header}`\n")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${package}.work")
  file(REMOVE_RECURSE "${work}" "${package}.part")
  file(MAKE_DIRECTORY "${work}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
    OUTPUT_VARIABLE members
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE listed)
  string(REPLACE "\n" ";" members "${members}")
  set(written 1)
  if(listed EQUAL 0 AND members)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${package}"
                    WORKING_DIRECTORY "${work}" RESULT_VARIABLE written)
  endif()
  if(written EQUAL 0)
    file(WRITE "${work}/.magic" "!<arch>\n")
    file(WRITE "${work}/.pad" "\n")
    set(parts .magic)
    foreach(member IN LISTS members)
      poll_ar_header("${work}/${member}" "${member}")
      list(APPEND parts "${member}.header" "${member}")
      file(SIZE "${work}/${member}" size)
      math(EXPR odd "${size} % 2")
      if(odd)
        list(APPEND parts .pad)
      endif()
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${parts} WORKING_DIRECTORY "${work}"
                    OUTPUT_FILE "${package}.part" RESULT_VARIABLE written)
  endif()
  file(REMOVE_RECURSE "${work}")
  if(NOT written EQUAL 0)
    file(REMOVE "${package}" "${package}.part")
    message(FATAL_ERROR "cpack's ${package} could not be written again.")
  endif()
  file(RENAME "${package}.part" "${package}")
endforeach()
