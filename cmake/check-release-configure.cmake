# The release's configure clears what an earlier run left in its directory:
# a release (its packages and SHA256SUMS), the half-written files of a copy
# cut short, the staged packages and the results of the tests, and where
# a build directory is older than the staging, the scratch of a tarball
# step that was killed and cpack's own directory. Tried on a
# new directory that holds each of them, and a file of another's, which
# stays.
#   cmake -DSOURCE_DIR=<checkout> -DBUILD_DIR=... -P check-release-configure.cmake

execute_process(COMMAND mktemp -d "${BUILD_DIR}/release-configure.XXXXXX" RESULT_VARIABLE status
                OUTPUT_VARIABLE top ERROR_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp -d failed:\n${output}")
endif()

set(left SHA256SUMS SHA256SUMS.part poll-1.0.0.tar.gz poll_1.0.0_amd64.deb poll-1.0.0-win64.zip
         poll-1.0.0-win64.zip.part release-tests.xml staged/poll_0.9.0_amd64.deb
         staged/poll-0.9.0.tar.gz.part)
foreach(file IN LISTS left)
  file(WRITE "${top}/${file}" "left\n")
endforeach()
file(MAKE_DIRECTORY "${top}/.tarball-killed.git/objects" "${top}/_CPack_Packages/win64/ZIP")
list(APPEND left .tarball-killed.git _CPack_Packages)
file(WRITE "${top}/another.txt" "kept\n")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${top}" -DPOLL_RELEASE=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(wrong "")
if(NOT status EQUAL 0)
  set(wrong "\n  the configure failed:\n${output}")
endif()
foreach(file IN LISTS left)
  if(EXISTS "${top}/${file}")
    string(APPEND wrong "\n  ${file}")
  endif()
endforeach()
file(GLOB staged RELATIVE "${top}/staged" "${top}/staged/*")
if(NOT staged MATCHES "^poll-[0-9.]+\\.tar\\.gz$")
  string(APPEND wrong "\n  staged/ holds: ${staged}")
endif()
if(NOT EXISTS "${top}/another.txt")
  string(APPEND wrong "\n  another.txt was removed")
endif()
file(REMOVE_RECURSE "${top}")
if(wrong)
  message(FATAL_ERROR "The release's configure did not clear what an earlier run left:${wrong}")
endif()
