# Makes the source tarball of a release, poll-<version>.tar.gz: git archive
# of the commit checked out, compressed without a time stamp. The version
# and the date are those of the commit's own changelog, so that the name,
# the files and the dates all come from one commit, and the tarball is dated
# as the packages built from it are.
#
# git archives it in a repository of its own that only borrows the
# checkout's objects, so that nothing of the work tree, the checkout's
# configuration or index, nor git's settings in the environment or the
# user's and the system's configuration, can change a byte. The attributes
# that would make an archive differ from the commit (export-ignore,
# export-subst, line-end and filter conversions) are turned off there for
# every file, whatever the commit's .gitattributes say. To date the files,
# the archive is made from a commit of the same tree whose date is the
# changelog's; its id, not the checkout's, is the one in the tarball's
# header, and its parent is the commit checked out.
#
# As a script, for the poll_tarball target:
#   cmake -DSOURCE_DIR=... -DDIRECTORY=... -P source-tarball.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(SET CMP0007 NEW)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/git-commit.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/read-changelog.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/tool-environment.cmake")

# Makes the tarball of the commit checked out in `source` in `directory`,
# and sets `tarball` to its path, `commit` to the commit's id and `version`
# to the release's.
function(poll_source_tarball source directory tarball commit version)
  find_program(GZIP_EXECUTABLE gzip)
  if(NOT GIT_EXECUTABLE OR NOT GZIP_EXECUTABLE)
    message(FATAL_ERROR "A source tarball needs git and gzip.")
  endif()
  poll_find_commit("${source}" head objects)
  if(NOT head)
    message(FATAL_ERROR "A source tarball is made from the top of a git "
                        "checkout, and ${source} has no .git.")
  endif()

  poll_put_aside_tool_variables()

  # A run that was killed leaves its repository and a part of its tarball.
  file(MAKE_DIRECTORY "${directory}")
  file(GLOB left LIST_DIRECTORIES true "${directory}/.tarball-*.git" "${directory}/*.tar.gz.part")
  if(left)
    file(REMOVE_RECURSE ${left})
  endif()
  string(RANDOM LENGTH 12 run)
  set(repository "${directory}/.tarball-${run}.git")
  poll_git("make a repository in ${repository}" "${source}" init -q --bare "${repository}")
  file(WRITE "${repository}/objects/info/alternates" "${objects}\n")
  file(WRITE "${repository}/info/attributes"
       "* -export-ignore -export-subst -text -eol -ident -filter -working-tree-encoding\n")

  poll_git("read packaging/changelog of commit ${head}" "${repository}"
           cat-file blob "${head}:packaging/changelog")
  file(WRITE "${repository}/changelog" "${git_output}")
  poll_read_changelog("${repository}/changelog")

  # The dated commit: the same tree, by the top entry's maintainer, on its
  # date.
  foreach(role AUTHOR COMMITTER)
    set(ENV{GIT_${role}_NAME} "${POLL_MAINTAINER_NAME}")
    set(ENV{GIT_${role}_EMAIL} "${POLL_MAINTAINER_EMAIL}")
    set(ENV{GIT_${role}_DATE} "@${POLL_SOURCE_DATE_EPOCH} +0000")
  endforeach()
  poll_git("make the release's commit of ${head}" "${repository}" commit-tree
           -p "${head}" -m "poll ${POLL_VERSION}" "${head}^{tree}")
  string(STRIP "${git_output}" dated)

  set(name "poll-${POLL_VERSION}")
  set(file "${directory}/${name}.tar.gz")
  execute_process(
    COMMAND ${poll_git} -C "${repository}" -c tar.umask=022 archive --format=tar
            "--prefix=${name}/" "${dated}"
    COMMAND "${GZIP_EXECUTABLE}" -9n
    OUTPUT_FILE "${file}.part"
    RESULTS_VARIABLE statuses)
  file(REMOVE_RECURSE "${repository}")
  if(NOT statuses STREQUAL "0;0")
    file(REMOVE "${file}.part")
    message(FATAL_ERROR "git archive and gzip could not make ${file}.")
  endif()
  file(RENAME "${file}.part" "${file}")
  message(STATUS "Source tarball of ${head}: ${file}")
  set(${tarball} "${file}" PARENT_SCOPE)
  set(${commit} "${head}" PARENT_SCOPE)
  set(${version} "${POLL_VERSION}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(variable SOURCE_DIR DIRECTORY)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "source-tarball.cmake needs -D${variable}=...")
    endif()
  endforeach()
  poll_source_tarball("${SOURCE_DIR}" "${DIRECTORY}" tarball commit version)
endif()
