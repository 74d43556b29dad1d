# What the build installs is made again whenever its source's bytes change,
# and the build records the bytes that it made each installed file from.
# cpack compares those records with the commit (refuse-uncommitted.cmake),
# so the work tree as it is when cpack checks decides nothing.
#
# A stamp, <build>/stamps/<path>.sha256, holds the hash of a source's
# bytes. Every build rewrites it first, where the bytes changed. What is
# made from the source depends on its stamp. So it is made again even where
# the file is put back under an older time stamp, which make alone would
# take for up to date.
#
# A record, <build>/stamps/<path>.built, holds the hash of the bytes that an
# installed file was made from. A file made by copying is made from the
# copy, and the copy is what is hashed. A compile reads the source itself.
# So its record is the stamp's hash, kept only where the source was not
# written since the stamp was taken: the file's inode and change time, in
# <build>/stamps/<path>.seen, are those seen then. The system sets the
# change time at every write, and touch cannot set it back, so an edit
# undone within the compile is seen too. Where stat(1) cannot tell them
# (it is not GNU's), the hash alone is compared. The configure records its
# own inputs as it reads them, in <build>/stamps/<path>.configured.
#
# CMakeLists.txt includes this file for its functions. The build runs it as
# a script:
#   -DSOURCE_DIR=... -DSTAMPS=<directory> -DFILES=<path,...>
#       writes the stamps;
#   -DSOURCE=<file> -DCOPY=<file> -DRECORD=<file>
#       copies the source and records the copy;
#   -DSOURCE=<file> -DSTAMP=<file> -DRECORD=<file>
#       records the stamp's hash after a compile, or fails where the
#       source was written since the stamp was taken.

# Sets `variable` to the inode and the change time of `file`.
function(poll_seen file variable)
  execute_process(COMMAND stat -c "%i %z" "${file}" OUTPUT_VARIABLE seen ERROR_QUIET
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(seen "")
  endif()
  set(${variable} "${seen}" PARENT_SCOPE)
endfunction()

# Writes `text` to `file` where the file holds other bytes, or none, and
# sets `changed` to whether it did.
function(poll_write_changed file text changed)
  set(old)
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  set(${changed} FALSE PARENT_SCOPE)
  if(NOT old STREQUAL text)
    file(WRITE "${file}" "${text}")
    set(${changed} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED FILES)
    string(REPLACE "," ";" files "${FILES}")
    foreach(path IN LISTS files)
      # Seen before it is hashed, so that a write after either shows.
      poll_seen("${SOURCE_DIR}/${path}" seen)
      file(WRITE "${STAMPS}/${path}.seen" "${seen}")
      file(SHA256 "${SOURCE_DIR}/${path}" hash)
      poll_write_changed("${STAMPS}/${path}.sha256" "${hash}" changed)
      if(changed)
        # What was made from the old bytes is made again, and recorded anew.
        file(REMOVE "${STAMPS}/${path}.built")
      endif()
    endforeach()
  elseif(DEFINED COPY)
    file(REMOVE "${RECORD}")
    get_filename_component(directory "${COPY}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    file(COPY_FILE "${SOURCE}" "${COPY}")
    # Dated now, not as the source, so that make takes it for new.
    file(TOUCH_NOCREATE "${COPY}")
    file(SHA256 "${COPY}" hash)
    file(WRITE "${RECORD}" "${hash}")
  else()
    file(REMOVE "${RECORD}")
    file(READ "${STAMP}" stamped)
    string(REGEX REPLACE "\\.sha256$" ".seen" seen_then "${STAMP}")
    file(READ "${seen_then}" seen_then)
    poll_seen("${SOURCE}" seen)
    file(SHA256 "${SOURCE}" hash)
    if(NOT hash STREQUAL stamped OR NOT seen STREQUAL seen_then)
      # A stamp that is no hash, so that the next build compiles again.
      file(WRITE "${STAMP}" "changed during the build")
      message(FATAL_ERROR "${SOURCE} was written while it was compiled. Build again.")
    endif()
    file(WRITE "${RECORD}" "${hash}")
  endif()
  return()
endif()

set(poll_stamps "${PROJECT_BINARY_DIR}/stamps")
set(poll_stamps_script "${CMAKE_CURRENT_LIST_FILE}")

# The stamps of the sources given (paths relative to the source directory),
# written now and by the target poll_stamps, which every build runs first.
function(poll_content_stamps)
  list(JOIN ARGN "," files)
  set(command "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DSTAMPS=${poll_stamps}"
              "-DFILES=${files}" -P "${poll_stamps_script}")
  execute_process(COMMAND ${command})
  set(stamps ${ARGN})
  list(TRANSFORM stamps PREPEND "${poll_stamps}/")
  list(TRANSFORM stamps APPEND ".sha256")
  add_custom_target(poll_stamps COMMAND ${command} BYPRODUCTS ${stamps} VERBATIM)
endfunction()

# Makes `output` (relative to the build directory) by every build from a
# recorded copy of `source`, <build>/<source>, and then the COMMAND given
# after them, if any, which runs in the build directory. It is made again
# where the configure's inputs recorded so far changed, as they may give the
# command other values.
function(poll_make_from source output)
  get_property(records GLOBAL PROPERTY poll_records)
  list(FILTER records INCLUDE REGEX "\\.configured$")
  list(TRANSFORM records PREPEND "${poll_stamps}/")
  set(copy "${CMAKE_COMMAND}" "-DSOURCE=${PROJECT_SOURCE_DIR}/${source}"
           "-DCOPY=${PROJECT_BINARY_DIR}/${source}" "-DRECORD=${poll_stamps}/${source}.built" -P
           "${poll_stamps_script}")
  add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/${output}"
    COMMAND ${copy} ${ARGN}
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}" "${poll_stamps}/${source}.sha256" ${records}
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "make_${output}" target)
  add_custom_target("${target}" ALL DEPENDS "${PROJECT_BINARY_DIR}/${output}")
  add_dependencies("${target}" poll_stamps)
  set_property(GLOBAL APPEND PROPERTY poll_records "${source}.built")
endfunction()

# Records `source` once `target`, compiled from it, is built.
function(poll_record_compiled target source)
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS
                                                     "${poll_stamps}/${source}.sha256")
  add_dependencies("${target}" poll_stamps)
  add_custom_command(
    TARGET "${target}"
    POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${PROJECT_SOURCE_DIR}/${source}"
            "-DSTAMP=${poll_stamps}/${source}.sha256" "-DRECORD=${poll_stamps}/${source}.built" -P
            "${poll_stamps_script}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY poll_records "${source}.built")
endfunction()

# Records the configure's inputs given, rewriting only the records that
# change.
function(poll_record_configured)
  foreach(source IN LISTS ARGN)
    file(SHA256 "${PROJECT_SOURCE_DIR}/${source}" hash)
    poll_write_changed("${poll_stamps}/${source}.configured" "${hash}" changed)
    set_property(GLOBAL APPEND PROPERTY poll_records "${source}.configured")
  endforeach()
endfunction()
