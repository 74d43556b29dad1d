# publish-release.cmake puts a release in place only once every test of it
# passed. Here it publishes from a small project of its own, whose tests
# pass, skip (by their exit status and by their output, as the release's
# do) or fail as each case asks, with three stand-in files staged;
# each case says whether a release must be published, and a refusal must
# leave no SHA256SUMS, also where the case before published one.
#   cmake -DCTEST=<ctest> -P check-publish-release.cmake

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp could not make a directory.")
endif()
set(source "${scratch}/source")
set(staged "${scratch}/staged")
set(release "${scratch}/release")
set(results "${source}/build/release-tests.xml")
file(MAKE_DIRECTORY "${staged}" "${release}")

# A test fails, and a fixture's set-up fails, where its file exists; a
# test does not run where its program is missing.
file(WRITE "${source}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.21)
project(stand_in NONE)
enable_testing()
add_test(NAME passes COMMAND \"${CMAKE_COMMAND}\" -E true)
add_test(NAME skips COMMAND sh -c \"exit 4\")
add_test(NAME skips_by_output COMMAND sh -c \"echo skipped here\")
add_test(NAME fails_on_file COMMAND sh -c \"! test -e '${scratch}/fail'\")
add_test(NAME sets_up COMMAND sh -c \"! test -e '${scratch}/fail-setup'\")
add_test(NAME needs_the_set_up COMMAND \"${CMAKE_COMMAND}\" -E true)
add_test(NAME runs_a_program COMMAND \"${scratch}/program\")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 4)
set_tests_properties(skips_by_output PROPERTIES SKIP_REGULAR_EXPRESSION \"^skipped here\")
set_tests_properties(sets_up PROPERTIES FIXTURES_SETUP set_up)
set_tests_properties(needs_the_set_up PROPERTIES FIXTURES_REQUIRED set_up)
")
file(WRITE "${source}/CMakePresets.json" [=[
{
  "version": 6,
  "configurePresets": [{"name": "release", "binaryDir": "${sourceDir}/build"}],
  "testPresets": [
    {"name": "release", "configurePreset": "release", "output": {"outputJUnitFile": "release-tests.xml"}}
  ]
}
]=])
execute_process(COMMAND "${CMAKE_COMMAND}" --preset release WORKING_DIRECTORY "${source}"
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The stand-in project in ${source} could not be configured.")
endif()

set(wrong)
# Stages the three files, runs the tests and then `after` (a shell
# command), publishes, and compares the outcome with `expected`.
function(poll_case name expected after)
  file(REMOVE "${scratch}/fail" "${scratch}/fail-setup" "${scratch}/program")
  list(FIND ARGN no-program missing)
  if(missing EQUAL -1)
    file(WRITE "${scratch}/program" "#!/bin/sh\n")
    file(CHMOD "${scratch}/program" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
  file(GLOB old "${staged}/*")
  if(old)
    file(REMOVE ${old})
  endif()
  foreach(file poll-1.tar.gz poll_1_all.deb poll-1-win64.zip)
    file(WRITE "${staged}/${file}" "${file}\n")
  endforeach()
  foreach(file IN LISTS ARGN)
    if(NOT file STREQUAL "no-program")
      file(WRITE "${scratch}/${file}" "")
    endif()
  endforeach()
  # The tests run later than the files were staged, as in the workflow.
  execute_process(COMMAND sleep 0.02)
  execute_process(COMMAND "${CTEST}" --preset release WORKING_DIRECTORY "${source}"
                  OUTPUT_QUIET ERROR_QUIET)
  if(after)
    execute_process(COMMAND sh -c "${after}" WORKING_DIRECTORY "${staged}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${source}" "-DSTAGED=${staged}"
            "-DRESULTS=${results}" "-DRELEASE=${release}" "-DCTEST=${CTEST}" -P
            "${CMAKE_CURRENT_LIST_DIR}/publish-release.cmake"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE status)
  set(outcome refused)
  if(status EQUAL 0 AND EXISTS "${release}/SHA256SUMS")
    set(outcome published)
    execute_process(COMMAND sha256sum --strict -c SHA256SUMS WORKING_DIRECTORY "${release}"
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE checked)
    file(STRINGS "${release}/SHA256SUMS" lines)
    list(LENGTH lines count)
    if(NOT checked EQUAL 0 OR NOT count EQUAL 3)
      set(outcome "published, with a SHA256SUMS that does not hold")
    endif()
  elseif(EXISTS "${release}/SHA256SUMS")
    set(outcome "refused, with a SHA256SUMS left")
  endif()
  if(NOT outcome STREQUAL expected)
    set(wrong "${wrong}  ${name}: ${outcome}, not ${expected}:\n${output}\n" PARENT_SCOPE)
  endif()
endfunction()

poll_case("every test passed or skipped" published "")
poll_case("a test failed" refused "" fail)
poll_case("a fixture's set-up failed" refused "" fail-setup)
poll_case("a test's program is missing" refused "" no-program)
poll_case("the tests did not finish" refused "rm -f '${results}'")
poll_case("a package made after the tests" refused "touch poll_1_all.deb")
poll_case("two .deb staged" refused "cp poll_1_all.deb poll_0_all.deb && touch -r poll-1.tar.gz poll_0_all.deb")
poll_case("the results list only some tests" refused
          "sed -i '/<testcase name=\"passes\"/,/<\\/testcase>/d' '${results}'")
poll_case("every test passed, again" published "")

file(REMOVE_RECURSE "${scratch}")
if(wrong)
  message(FATAL_ERROR "publish-release.cmake:\n${wrong}")
endif()
