# Makes the source tarball of a release: git archive of the commit checked
# out, compressed without a time stamp. git archives it in a repository of
# its own that only borrows the checkout's objects, so that nothing of the
# work tree, the checkout's configuration, attributes or index, nor git's
# settings in the environment or the user's and the system's configuration,
# can change a byte: the same commit makes the same tarball with the same
# git and gzip.
# Its files are dated by the commit.
#
# cmake -DSOURCE_DIR=... -DTARBALL=.../poll-<version>.tar.gz
#       -DPREFIX=poll-<version>/ -P source-tarball.cmake

foreach(variable SOURCE_DIR TARBALL PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "source-tarball.cmake needs -D${variable}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/git-commit.cmake")
find_program(GZIP_EXECUTABLE gzip)
if(NOT GIT_EXECUTABLE OR NOT GZIP_EXECUTABLE)
  message(FATAL_ERROR "A source tarball needs git and gzip.")
endif()

poll_find_commit("${SOURCE_DIR}" commit objects)
if(NOT commit)
  message(FATAL_ERROR "A source tarball is made from a git checkout of poll, "
                      "which ${SOURCE_DIR} is not.")
endif()

set(repository "${TARBALL}.git")
file(REMOVE_RECURSE "${repository}")
poll_git("make a repository in ${repository}" "${SOURCE_DIR}" init -q --bare "${repository}")
file(WRITE "${repository}/objects/info/alternates" "${objects}\n")
execute_process(
  COMMAND "${GIT_EXECUTABLE}" -C "${repository}" -c core.attributesFile=/dev/null
          -c tar.umask=022 archive --format=tar "--prefix=${PREFIX}" "${commit}"
  COMMAND "${GZIP_EXECUTABLE}" -9n
  OUTPUT_FILE "${TARBALL}"
  RESULTS_VARIABLE statuses)
file(REMOVE_RECURSE "${repository}")
if(NOT statuses STREQUAL "0;0")
  file(REMOVE "${TARBALL}")
  message(FATAL_ERROR "git archive and gzip could not make ${TARBALL}.")
endif()
message(STATUS "Source tarball of ${commit}: ${TARBALL}")
