# Run by cpack once it has made the ZIP, so that it is the same bytes
# whoever builds it, under any umask, on any file system: cpack takes the
# files in the order the file system lists them and records the builder's
# user and group. Info-ZIP's zip writes them again in a fixed order, with
# neither, dated by the release, 644 (755 for what runs), into a new file,
# which replaces the package only once it is whole.

find_program(ZIP_EXECUTABLE zip)
if(NOT ZIP_EXECUTABLE)
  message(FATAL_ERROR "A ZIP that rebuilds byte for byte is written by "
                      "Info-ZIP's zip. On Debian or Ubuntu: sudo apt-get install zip")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${package}.work")
  file(REMOVE_RECURSE "${work}")
  file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${work}")
  file(GLOB_RECURSE files RELATIVE "${work}" "${work}/*")
  list(SORT files)
  foreach(file IN LISTS files)
    set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(file MATCHES "\\.(exe|cmd)$")
      list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    endif()
    file(CHMOD "${work}/${file}" PERMISSIONS ${mode})
    execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${file}"
                    WORKING_DIRECTORY "${work}" RESULT_VARIABLE dated)
    if(NOT dated EQUAL 0)
      message(FATAL_ERROR "touch could not date ${work}/${file}.")
    endif()
  endforeach()
  file(REMOVE "${package}.part")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${ZIP_EXECUTABLE}" -q -X -D -9 "${package}.part" ${files}
    WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE written)
  file(REMOVE_RECURSE "${work}")
  if(NOT written EQUAL 0)
    file(REMOVE "${package}" "${package}.part")
    message(FATAL_ERROR "zip could not rewrite ${package}.")
  endif()
  file(RENAME "${package}.part" "${package}")
endforeach()
