# An install into a new prefix, nested in directories that do not exist yet,
# made under umask 077 as sudo and su - keep it, can be used by every user;
# the uninstall then leaves nothing of it, not even the directories above
# the prefix that the install made.
#   cmake -DBUILD_DIR=... -P check-install.cmake

# The check's own directory, new for each run of it, so that two runs at
# once do not meet; removed at the end, after a failure too.
execute_process(COMMAND mktemp -d "${BUILD_DIR}/install-check.XXXXXX" RESULT_VARIABLE status
                OUTPUT_VARIABLE top ERROR_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp -d failed:\n${output}")
endif()
set(prefix "${top}/new/nested/prefix")

function(fail message)
  file(REMOVE_RECURSE "${top}")
  message(FATAL_ERROR "${message}")
endfunction()

function(run what)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DESTDIR ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    fail("${what} failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

run("The install" sh -c "umask 077 && exec \"$0\" --install \"$1\" --prefix \"$2\""
    "${CMAKE_COMMAND}" "${BUILD_DIR}" "${prefix}")
include("${BUILD_DIR}/installed.cmake")
foreach(file IN LISTS poll_installed)
  if(NOT EXISTS "${prefix}/${file}")
    fail("The install did not make ${prefix}/${file}.")
  endif()
endforeach()
run("Looking for what others cannot use" find "${top}/new"
    "(" -type d ! -perm -0555 ")" -o "(" ! -type d ! -perm -0444 ")")
if(NOT output STREQUAL "")
  fail("Other users cannot read these:\n${output}")
endif()
run("The installed poll" sh -c "printf '2 0\\n' | \"$0\" >/dev/null" "${prefix}/bin/poll")

run("The uninstall" "${CMAKE_COMMAND}" "-DPREFIX=${prefix}" -P "${BUILD_DIR}/uninstall.cmake")
file(GLOB left LIST_DIRECTORIES true "${top}/*")
if(left)
  fail("The uninstall left:\n${left}")
endif()
file(REMOVE_RECURSE "${top}")
