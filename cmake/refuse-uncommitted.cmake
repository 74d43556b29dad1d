# Run by cpack before it makes a package, once it has built and installed
# what goes in it. A package carries the release's version, so:
# - it is made from the configuration that built it: cpack reads its own
#   before it builds, and where that build had to configure again (the
#   changelog's version changed, say) what cpack read is out of date;
# - in a git checkout (the sources hold .git) it holds only what was built
#   from the commit checked out. The build recorded the bytes that it made
#   each of the package's files from, and the configure those of its own
#   inputs (content-stamps.cmake). Each record must be the bytes of the
#   commit's file. The work tree as it is now decides nothing.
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

poll_list_commit("${CPACK_POLL_SOURCE_DIR}" "${commit}" commit)
set(blob "${CPACK_TEMPORARY_DIRECTORY}.blob")
set(changed)
set(configure_again FALSE)
foreach(record IN LISTS CPACK_POLL_RECORDS)
  if(NOT record MATCHES "^(.+)\\.(built|configured)$")
    message(FATAL_ERROR "${record} is no record of a source.")
  endif()
  set(path "${CMAKE_MATCH_1}")
  # Matched, not compared: this script runs with no policies set, where a
  # quoted string may be taken for a variable's name.
  set(by "the build")
  if(record MATCHES "\\.configured$")
    set(by "the configure")
  endif()
  set(file "${CPACK_POLL_STAMPS}/${record}")
  if(NOT EXISTS "${file}")
    string(APPEND changed "  ${path}: ${by} did not record it\n")
    continue()
  endif()
  list(FIND commit_paths "${path}" index)
  if(index LESS 0)
    string(APPEND changed "  ${path}: not in the commit\n")
    continue()
  endif()
  file(READ "${file}" recorded)
  list(GET commit_blobs ${index} id)
  execute_process(COMMAND ${poll_git} -C "${CPACK_POLL_SOURCE_DIR}" cat-file blob "${id}"
                  OUTPUT_FILE "${blob}" ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE "${blob}")
    message(FATAL_ERROR "git could not read ${path} of commit ${commit}:\n${errors}")
  endif()
  file(SHA256 "${blob}" committed)
  if(NOT recorded STREQUAL committed)
    string(APPEND changed "  ${path}, as ${by} read it\n")
    if(record MATCHES "\\.configured$")
      set(configure_again TRUE)
    endif()
  endif()
endforeach()
file(REMOVE "${blob}")
if(changed)
  set(again "")
  if(configure_again)
    set(again " Where the configure read it, configure again too.")
  endif()
  message(FATAL_ERROR "A package carries the release's version, so it holds only "
                      "what was built from the commit checked out, and these differ "
                      "from commit ${commit}:\n${changed}Commit them, or put them "
                      "aside, and run cpack again.${again}")
endif()
