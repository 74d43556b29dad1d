# For the scripts that make or check a release: asks git about the commit
# checked out in a source directory, and about nothing else. git's own
# defaults stand: the environment's GIT_ variables (GIT_DIR and the like),
# the user's and the system's configuration and replacement objects are put
# aside, so that only the commit can give an answer.

find_program(GIT_EXECUTABLE git)
execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE environment)
string(REGEX MATCHALL "(^|\n)GIT_[A-Za-z0-9_]*=" names "${environment}")
foreach(name IN LISTS names)
  string(REGEX REPLACE "[\n=]" "" name "${name}")
  unset(ENV{${name}})
endforeach()
# The configuration is put aside for git alone, not for what else these
# scripts start: a git of theirs that wrote its global configuration would
# otherwise, as root, replace /dev/null with a file.
set(poll_git "${CMAKE_COMMAND}" -E env GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
             GIT_ATTR_NOSYSTEM=1 GIT_NO_REPLACE_OBJECTS=1 "${GIT_EXECUTABLE}")

# Runs git in `directory` with the arguments after it; stops the script,
# naming `what`, where git fails. Its output is in git_output.
function(poll_git what directory)
  execute_process(
    COMMAND ${poll_git} -C "${directory}" ${ARGN}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git could not ${what}:\n${errors}")
  endif()
  set(git_output "${output}" PARENT_SCOPE)
endfunction()

# Sets `commit` to the commit checked out in `source`, and `objects` to the
# object store that holds it, where `source` is the top of a git checkout
# (it holds .git); to nothing where it holds no .git (a tarball, even one
# unpacked inside some other repository). Where it holds .git but git will
# not answer for it as the top of its own work tree (no git, a checkout
# owned by another user, core.worktree set elsewhere, core.bare, a broken
# repository), it stops, with git's own words: such sources are not to be
# taken for sources without git.
function(poll_find_commit source commit objects)
  set(${commit} "" PARENT_SCOPE)
  set(${objects} "" PARENT_SCOPE)
  if(NOT EXISTS "${source}/.git")
    return()
  endif()
  if(NOT GIT_EXECUTABLE)
    message(FATAL_ERROR "${source} is a git checkout (it holds .git), and git "
                        "was not found to tell which commit it holds. On Debian "
                        "or Ubuntu: sudo apt-get install git")
  endif()
  execute_process(
    COMMAND ${poll_git} -C "${source}" rev-parse --path-format=absolute
            --show-toplevel --git-common-dir --verify HEAD^{commit}
    OUTPUT_VARIABLE found
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  string(REPLACE "\n" ";" found "${found}")
  list(LENGTH found length)
  if(NOT status EQUAL 0 OR NOT length EQUAL 3)
    message(FATAL_ERROR "${source} holds .git, but git cannot tell which "
                        "commit is checked out there:\n${errors}")
  endif()
  list(GET found 0 top)
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${source}" real_source)
  if(NOT top STREQUAL real_source)
    message(FATAL_ERROR "${source} holds .git, but git takes ${top} for the "
                        "top of its work tree.")
  endif()
  list(GET found 1 git_dir)
  list(GET found 2 head)
  set(${commit} "${head}" PARENT_SCOPE)
  set(${objects} "${git_dir}/objects" PARENT_SCOPE)
endfunction()

# Lists the files of `commit`, as git stores them, in three lists of the same
# order: <prefix>_paths, <prefix>_modes (100644, or 100755 for a file that
# runs) and <prefix>_blobs, their object ids. <prefix>_others holds the
# entries that are not regular files (a symbolic link, a submodule), each as
# git lists it.
function(poll_list_commit source commit prefix)
  poll_git("list the files of commit ${commit}" "${source}" -c core.quotePath=false
           ls-tree -r --full-tree "${commit}")
  string(REGEX MATCHALL "[^\n]+" entries "${git_output}")
  set(paths)
  set(modes)
  set(blobs)
  set(others)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^(100644|100755) blob ([0-9a-f]+)\t(.+)$")
      list(APPEND modes ${CMAKE_MATCH_1})
      list(APPEND blobs ${CMAKE_MATCH_2})
      list(APPEND paths "${CMAKE_MATCH_3}")
    else()
      list(APPEND others "${entry}")
    endif()
  endforeach()
  set(${prefix}_paths "${paths}" PARENT_SCOPE)
  set(${prefix}_modes "${modes}" PARENT_SCOPE)
  set(${prefix}_blobs "${blobs}" PARENT_SCOPE)
  set(${prefix}_others "${others}" PARENT_SCOPE)
endfunction()
