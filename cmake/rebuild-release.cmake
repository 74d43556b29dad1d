# The release's packages rebuild byte for byte from its tarball alone: in a
# new directory, far from the first build, later than it and under the
# umask its caller gives (the release.rebuild test gives 077), the README's
# commands make the same .deb, and the same build with POLL_WINDOWS=ON the
# same ZIP, as the release in PACKAGES. The tarball's tar, compressed again
# by gzip -9n, is the tarball's bytes too. All of it runs with no variable
# of the environment but those a builder may set (tool-environment.cmake),
# the path, the temporary directory and the build's jobs, so that any other which reached the
# release makes it differ here. The directory is removed at the end,
# whatever the steps' outcome.
#   cmake -DTARBALL=.../poll-<version>.tar.gz -DPACKAGES=<directory> -P rebuild-release.cmake

include("${CMAKE_CURRENT_LIST_DIR}/tool-environment.cmake")
set(environment env -i)
foreach(variable PATH TMPDIR CMAKE_BUILD_PARALLEL_LEVEL ${poll_builder_variables})
  if(DEFINED ENV{${variable}})
    list(APPEND environment "${variable}=$ENV{${variable}}")
  endif()
endforeach()
get_filename_component(name "${TARBALL}" NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${name}")
execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp could not make a directory.")
endif()

# Runs a step in `directory`; the first to fail ends the rebuild.
set(failed)
function(poll_step directory)
  if(failed)
    return()
  endif()
  message(STATUS "${directory}: ${ARGN}")
  execute_process(COMMAND ${environment} ${ARGN} WORKING_DIRECTORY "${directory}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(failed "${ARGN} (in ${directory}) failed: ${status}" PARENT_SCOPE)
  endif()
endfunction()

set(source "${scratch}/${top}")
poll_step("${scratch}" tar -xzf "${TARBALL}")
poll_step("${source}" "${CMAKE_COMMAND}" -B build)
poll_step("${source}" "${CMAKE_COMMAND}" --build build)
poll_step("${source}/build" "${CMAKE_CPACK_COMMAND}" -G DEB)
poll_step("${source}" "${CMAKE_COMMAND}" -B build -DPOLL_WINDOWS=ON)
poll_step("${source}" "${CMAKE_COMMAND}" --build build)
poll_step("${source}/build" "${CMAKE_CPACK_COMMAND}" --config windows/CPackConfig.cmake)

set(differ)
if(NOT failed)
  file(GLOB packages RELATIVE "${source}/build" "${source}/build/*.deb" "${source}/build/*.zip")
  list(LENGTH packages count)
  if(NOT count EQUAL 2)
    set(failed "the rebuild made ${packages}, not one .deb and one ZIP")
  endif()
  foreach(package IN LISTS packages)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${source}/build/${package}"
                            "${PACKAGES}/${package}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      string(APPEND differ "  ${package}\n")
    else()
      message(STATUS "${package}: the same bytes")
    endif()
  endforeach()
endif()
if(NOT failed)
  get_filename_component(tarball "${TARBALL}" NAME)
  execute_process(
    COMMAND ${environment} gzip -dc "${TARBALL}"
    COMMAND ${environment} gzip -9n
    OUTPUT_FILE "${scratch}/${tarball}"
    RESULTS_VARIABLE statuses)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${scratch}/${tarball}" "${TARBALL}"
                  RESULT_VARIABLE status)
  if(NOT statuses STREQUAL "0;0")
    set(failed "gzip could not compress ${tarball} again")
  elseif(NOT status EQUAL 0)
    string(APPEND differ "  ${tarball}, compressed again\n")
  else()
    message(STATUS "${tarball}: the same bytes, compressed again")
  endif()
endif()
file(REMOVE_RECURSE "${scratch}")
if(failed)
  message(FATAL_ERROR "The rebuild from ${TARBALL} failed: ${failed}")
elseif(differ)
  message(FATAL_ERROR "Rebuilt from ${TARBALL}, these differ from those in ${PACKAGES}:\n${differ}")
endif()
