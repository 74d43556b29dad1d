# Run by cpack before it makes a package, once it has built and installed
# what goes in it. A package carries the release's version, so:
# - it is made from the configuration that built it: cpack reads its own
#   before it builds, and where that build had to configure again (the
#   changelog's version changed, say) what cpack read is out of date;
# - in a git checkout (the sources hold .git) it is made only from the
#   commit's sources: each file the commit holds must hold the same bytes in
#   the work tree. The files are compared by their bytes, not by what the
#   index or the checkout's settings say of them, which can hide a change.
#   Where git cannot say which commit is checked out there, nothing is
#   packaged (git-commit.cmake says why). Sources without .git, such as a
#   release's tarball, are packaged as they are.

file(READ "${CPACK_POLL_CONFIGURATION_FILE}" configuration)
if(NOT configuration STREQUAL CPACK_POLL_CONFIGURATION)
  message(FATAL_ERROR "The build was configured again as cpack began, so the "
                      "configuration cpack read (version ${CPACK_PACKAGE_VERSION}) "
                      "is out of date. Run cpack again.")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/git-commit.cmake")
poll_find_commit("${CPACK_POLL_SOURCE_DIR}" commit objects)
if(NOT commit)
  return()
endif()

poll_git("list the files of commit ${commit}" "${CPACK_POLL_SOURCE_DIR}"
         ls-tree -r --full-tree "${commit}")
string(REGEX MATCHALL "[^\n]+" entries "${git_output}")
set(paths)
set(committed)
foreach(entry IN LISTS entries)
  if(entry MATCHES "^[0-7]+ blob ([0-9a-f]+)\t(.+)$")
    list(APPEND committed "${CMAKE_MATCH_1}")
    list(APPEND paths "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(JOIN paths "\n" list)
file(WRITE "${CPACK_TEMPORARY_DIRECTORY}.paths" "${list}\n")
execute_process(
  COMMAND "${GIT_EXECUTABLE}" -C "${CPACK_POLL_SOURCE_DIR}" hash-object --no-filters --stdin-paths
  INPUT_FILE "${CPACK_TEMPORARY_DIRECTORY}.paths"
  OUTPUT_VARIABLE hashes
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(REMOVE "${CPACK_TEMPORARY_DIRECTORY}.paths")
string(REGEX MATCHALL "[^\n]+" hashes "${hashes}")

set(changed)
if(status EQUAL 0)
  foreach(path committed_hash hash IN ZIP_LISTS paths committed hashes)
    if(NOT hash STREQUAL committed_hash)
      string(APPEND changed "  ${path}\n")
    endif()
  endforeach()
else()
  set(changed "${errors}")
endif()
if(changed)
  message(FATAL_ERROR "A package carries the release's version, so it is made "
                      "only from the sources of a commit, and these differ from "
                      "commit ${commit}:\n${changed}Commit them, or put them aside, first.")
endif()
