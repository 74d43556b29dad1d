# The packages that cpack made from this build (the release preset makes
# them from the tarball), as their users get them: the .deb passes lintian
# with its archive dated as the release (check-deb-members.cmake),
# and the poll in it the whole suite; the ZIP holds what a Windows user
# needs, its poll.exe passes the suite under Wine, and with its launcher
# the console window's tests.

set(POLL_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}" CACHE PATH "Where the packages to test are")
set(deb "${POLL_PACKAGE_DIRECTORY}/${CPACK_DEBIAN_FILE_NAME}")
set(zip "${POLL_PACKAGE_DIRECTORY}/${POLL_ZIP_NAME}.zip")

# Down to its notes, hardening's among them, but for one: cpack's strip
# leaves the compiler's .comment section, which Debian's own strip removes.
add_test(NAME deb.lintian COMMAND lintian --fail-on error,warning,info --display-info
                                  --suppress-tags binary-has-unneeded-section
                                  --allow-root "${deb}")
add_test(NAME deb.members
         COMMAND "${CMAKE_COMMAND}" "-DDEB=${deb}" "-DDATE=${POLL_SOURCE_DATE_EPOCH}" -P
                 "${PROJECT_SOURCE_DIR}/cmake/check-deb-members.cmake")
set_tests_properties(deb.lintian deb.members PROPERTIES LABELS deb)
add_test(NAME zip.contents
         COMMAND "${CMAKE_COMMAND}" "-DZIP=${zip}" -P
                 "${PROJECT_SOURCE_DIR}/cmake/check-zip-contents.cmake")
set_tests_properties(zip.contents PROPERTIES LABELS zip)

# Each package is unpacked, as its user would, for the tests that need the
# fixture named for it, into a directory of the run's own, <run>-unpacked-
# <kind>, which the package's .remove test takes away after them, whatever
# their outcome, and after those of the fixtures `after` too.
function(poll_unpack kind archive)
  set(name unpacked-${kind})
  poll_run_directory(${name})
  set(after ${kind} ${ARGN})
  poll_when_read([=[
add_test(@kind@.unpack "@CMAKE_COMMAND@" "-DARCHIVE=@archive@" "-DINTO=${@name@}" -P
  "@PROJECT_SOURCE_DIR@/cmake/unpack.cmake")
add_test(@kind@.remove "@CMAKE_COMMAND@" -E rm -rf "${@name@}")
set_tests_properties(@kind@.unpack PROPERTIES FIXTURES_SETUP @kind@ LABELS @kind@)
set_tests_properties(@kind@.remove PROPERTIES FIXTURES_CLEANUP "@after@" LABELS @kind@)
]=])
endfunction()

# The suites, on the unpacked programs. Wine starts with the build's own
# poll.exe, of which the ZIP's is a copy. The zip suite and the console
# window's tests need only the fixtures of Wine and of the console window,
# which need the unpacked ZIP.
poll_unpack(deb "${deb}")
poll_add_suite(deb deb [[POLL_TEST_PROGRAM=${unpacked-deb}/usr/bin/poll]])
poll_unpack(zip "${zip}" zip_wine zip_console)
set(folder "\${unpacked-zip}/${POLL_ZIP_NAME}")
poll_add_wine_suite(zip "${folder}/poll.exe" "${PROJECT_BINARY_DIR}/windows/poll.exe" zip)
# And in Wine's console window, with the launcher.
poll_add_console(zip "${folder}/poll.exe" "${folder}/run-poll.cmd" zip)
