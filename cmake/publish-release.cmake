# The release workflow's last step: puts the release that the earlier steps
# staged into RELEASE, and only once every test of it passed. The staged
# files are the tarball, the .deb and the ZIP, one of each. The results are
# those the release's test preset wrote (JUnit's format): each test it
# selects must have passed there, or have said that it does not apply
# here, in a run made after the files were staged.
#
# Each file is copied under a name of its own and then renamed, so that a
# published name never holds a part of a file. SHA256SUMS comes last: it
# is the record of a whole release, and where it is missing, RELEASE holds
# no release.
#   cmake -DSOURCE_DIR=<checkout> -DSTAGED=... -DRESULTS=...xml -DRELEASE=...
#         -DCTEST=<ctest> -P publish-release.cmake

cmake_policy(SET CMP0007 NEW)
file(REMOVE "${RELEASE}/SHA256SUMS")

set(files)
foreach(kind tar.gz deb zip)
  file(GLOB found "${STAGED}/*.${kind}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${STAGED} holds ${count} files named *.${kind}, not one: "
                        "no release is published.")
  endif()
  list(APPEND files ${found})
endforeach()

if(NOT EXISTS "${RESULTS}")
  message(FATAL_ERROR "${RESULTS} is missing: the release's tests did not finish, "
                      "and no release is published.")
endif()
foreach(file IN LISTS files)
  # True also where the two times are the same.
  if("${file}" IS_NEWER_THAN "${RESULTS}")
    message(FATAL_ERROR "${file} is not older than the results of the tests in "
                        "${RESULTS}: no release is published.")
  endif()
endforeach()

# The tests the release's test preset selects. Listing them would write an
# empty set of results, so that goes elsewhere.
set(listing "${RESULTS}.listing")
execute_process(
  COMMAND "${CTEST}" --preset release --show-only=json-v1 --output-junit "${listing}"
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE json
  RESULT_VARIABLE status)
file(REMOVE "${listing}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the release's tests.")
endif()
string(JSON count LENGTH "${json}" tests)
if(count EQUAL 0)
  message(FATAL_ERROR "The release has no tests.")
endif()

# A test passed where it ran with the status "run"; it said that it does
# not apply here where it was skipped by its own skip code or output.
# Any other test that did not run (its fixture failed, say) did not pass.
file(READ "${RESULTS}" xml)
string(REGEX MATCHALL "<testcase name=\"[^\"]*\"[^>]* status=\"[a-z]+\">[ \t\r\n]*(<[a-z]+ message=\"[^\"]*\"/>)?"
       cases "${xml}")
foreach(case IN LISTS cases)
  string(REGEX MATCH "^<testcase name=\"([^\"]*)\"" name "${case}")
  set(name "${CMAKE_MATCH_1}")
  string(REGEX MATCH " status=\"([a-z]+)\"" status "${case}")
  set(status "${CMAKE_MATCH_1}")
  if(status STREQUAL "notrun" AND case MATCHES "<skipped message=\"(SKIP_RETURN_CODE=[0-9]+|SKIP_REGULAR_EXPRESSION_MATCHED)\"/>$")
    set(status "skipped")
  endif()
  string(MD5 key "${name}")
  set("result_${key}" "${status}")
endforeach()

set(failed)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${json}" tests ${index} name)
  # The results name the tests as XML escapes them.
  string(REPLACE "&" "&amp;" escaped "${name}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  string(REPLACE ">" "&gt;" escaped "${escaped}")
  string(REPLACE "\"" "&quot;" escaped "${escaped}")
  string(REPLACE "'" "&apos;" escaped "${escaped}")
  string(MD5 key "${escaped}")
  if(NOT DEFINED "result_${key}")
    string(APPEND failed "  ${name}: not among the results\n")
  elseif(NOT result_${key} MATCHES "^(run|skipped)$")
    string(APPEND failed "  ${name}: ${result_${key}}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "These of the release's ${count} tests did not pass in ${RESULTS}, "
                      "and no release is published:\n${failed}")
endif()

set(sums)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(COPY_FILE "${file}" "${RELEASE}/${name}.part")
  file(RENAME "${RELEASE}/${name}.part" "${RELEASE}/${name}")
  file(SHA256 "${file}" staged)
  file(SHA256 "${RELEASE}/${name}" published)
  if(NOT published STREQUAL staged)
    message(FATAL_ERROR "${RELEASE}/${name} is not the bytes of ${file}.")
  endif()
  list(APPEND sums "${published}  ${name}")
endforeach()
list(JOIN sums "\n" sums)
file(WRITE "${RELEASE}/SHA256SUMS.part" "${sums}\n")
file(RENAME "${RELEASE}/SHA256SUMS.part" "${RELEASE}/SHA256SUMS")
message(STATUS "The release, whose ${count} tests passed or did not apply, in ${RELEASE}:\n${sums}")
