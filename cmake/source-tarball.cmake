# Makes the source tarball of a release: the files git tracks, as committed,
# under one directory named for the release, in git's order,
# with the release's date, no owner and permissions that do not depend on the
# umask, compressed without a time stamp. So it rebuilds byte for byte.
#
# cmake -DSOURCE_DIR=... -DTARBALL=.../poll-<version>.tar.gz -DPREFIX=poll-<version>
#       -DEPOCH=<seconds> -P source-tarball.cmake
# SOURCE_DATE_EPOCH in the environment, where set, overrides EPOCH.

foreach(variable SOURCE_DIR TARBALL PREFIX EPOCH)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "source-tarball.cmake needs -D${variable}=...")
  endif()
endforeach()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()

find_program(GIT git)
find_program(TAR NAMES gtar tar)
find_program(GZIP gzip)
if(NOT GIT OR NOT TAR OR NOT GZIP)
  message(FATAL_ERROR "A source tarball needs git, GNU tar and gzip.")
endif()

# Which files a release holds is git's to say, and only what is committed
# is released: so the tarball is made only from this project's own checkout
# (not from a copy unpacked inside some other repository), with no change
# to a tracked file left uncommitted.
execute_process(
  COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
  OUTPUT_VARIABLE top
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE status)
if(status EQUAL 0)
  file(REAL_PATH "${top}" top)
endif()
file(REAL_PATH "${SOURCE_DIR}" source)
if(NOT status EQUAL 0 OR NOT top STREQUAL source)
  message(FATAL_ERROR "A source tarball is made from a git checkout of poll, "
                      "which ${SOURCE_DIR} is not.")
endif()
execute_process(
  COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
  OUTPUT_VARIABLE changes
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT changes STREQUAL "")
  message(FATAL_ERROR "A source tarball holds only what is committed, and "
                      "${SOURCE_DIR} has changes that are not:\n${changes}"
                      "Commit or stash them first.")
endif()
set(list "${TARBALL}.files")
execute_process(
  COMMAND "${GIT}" -C "${SOURCE_DIR}" ls-files -z
  OUTPUT_FILE "${list}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git could not list the files of ${SOURCE_DIR}.")
endif()

execute_process(
  COMMAND "${TAR}" --create --format=gnu --transform=s,^,${PREFIX}/,S
          --mtime=@${EPOCH} --owner=0 --group=0 --numeric-owner
          --mode=a+rX,u+w,go-w --no-recursion --null --files-from=${list}
  COMMAND "${GZIP}" -9n
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_FILE "${TARBALL}"
  RESULTS_VARIABLE statuses)
file(REMOVE "${list}")
if(NOT statuses STREQUAL "0;0")
  file(REMOVE "${TARBALL}")
  message(FATAL_ERROR "GNU tar and gzip could not make ${TARBALL}.")
endif()
message(STATUS "Source tarball: ${TARBALL}")
