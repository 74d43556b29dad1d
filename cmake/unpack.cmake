# Unpacks a package into a directory of its own, as its user would: a .deb
# with dpkg-deb, anything else with CMake's own archive reader. The
# directory is made afresh, its parents too.
#   cmake -DARCHIVE=... -DINTO=... -P unpack.cmake

if(NOT EXISTS "${ARCHIVE}")
  message(FATAL_ERROR "${ARCHIVE} has not been made.")
endif()
file(REMOVE_RECURSE "${INTO}")
file(MAKE_DIRECTORY "${INTO}")
if(ARCHIVE MATCHES "\\.deb$")
  execute_process(COMMAND dpkg-deb -x "${ARCHIVE}" "${INTO}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${ARCHIVE}.")
  endif()
else()
  file(ARCHIVE_EXTRACT INPUT "${ARCHIVE}" DESTINATION "${INTO}")
endif()
