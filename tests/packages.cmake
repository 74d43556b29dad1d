# The packages that cpack made from this build (the release preset makes
# them from the tarball), as their users get them: the .deb passes lintian,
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
set_tests_properties(deb.lintian PROPERTIES LABELS deb)
add_test(NAME zip.contents
         COMMAND "${CMAKE_COMMAND}" "-DZIP=${zip}" -P
                 "${PROJECT_SOURCE_DIR}/cmake/check-zip-contents.cmake")
set_tests_properties(zip.contents PROPERTIES LABELS zip)

# The suites, with the programs' paths set below. Wine starts with the
# build's own poll.exe, of which the ZIP's is a copy.
poll_add_suite(deb deb)
poll_add_wine(zip-wine "${PROJECT_BINARY_DIR}/windows/poll.exe" zip_wine zip zip)
poll_add_suite(zip zip_wine ${poll_wine_environment})
# And in Wine's console window, with the launcher; their start copies the
# unpacked ZIP's poll.exe and launcher, set below.
poll_add_console(zip "" "" zip zip)

# Each package is unpacked, as its user would, for the tests that need the
# fixture named for it, into a directory of each test run's own, named when
# CTest reads the tests, which the package's .remove test takes away after
# them, whatever their outcome. The suites' programs are the unpacked ones.
set(poll_package_paths "${CMAKE_CURRENT_BINARY_DIR}/packages_tests.cmake")
file(
  WRITE "${poll_package_paths}"
  "set(deb \"${deb}\")
set(zip \"${zip}\")
string(RANDOM LENGTH 12 ALPHABET 0123456789abcdefghijklmnopqrstuvwxyz run)
foreach(kind deb zip)
  set(unpacked_\${kind} \"${PROJECT_BINARY_DIR}/unpacked-\${kind}-\${run}\")
  add_test(\${kind}.unpack \"${CMAKE_COMMAND}\" \"-DARCHIVE=\${\${kind}}\"
           \"-DINTO=\${unpacked_\${kind}}\" -P \"${PROJECT_SOURCE_DIR}/cmake/unpack.cmake\")
  add_test(\${kind}.remove \"${CMAKE_COMMAND}\" -E rm -rf \"\${unpacked_\${kind}}\")
  set_tests_properties(\${kind}.unpack PROPERTIES FIXTURES_SETUP \${kind} LABELS \${kind})
  set_tests_properties(\${kind}.remove PROPERTIES FIXTURES_CLEANUP \${kind} LABELS \${kind})
endforeach()
# The zip suite and the console window's tests need only the fixtures of
# Wine and of the console window, which need the unpacked ZIP.
set_tests_properties(zip.remove PROPERTIES FIXTURES_CLEANUP \"zip;zip_wine;zip_console\")
set(folder \"\${unpacked_zip}/${POLL_ZIP_NAME}\")
set_tests_properties(zip-console.start PROPERTIES ENVIRONMENT_MODIFICATION
  \"POLL_CONSOLE_PROGRAM=set:\${folder}/poll.exe;POLL_CONSOLE_LAUNCHER=set:\${folder}/run-poll.cmd\")
if(poll_deb_tests)
  set_tests_properties(\${poll_deb_tests} PROPERTIES ENVIRONMENT_MODIFICATION
    \"POLL_TEST_PROGRAM=set:\${unpacked_deb}/usr/bin/poll\")
endif()
if(poll_zip_tests)
  set_tests_properties(\${poll_zip_tests} PROPERTIES ENVIRONMENT_MODIFICATION
    \"POLL_TEST_PROGRAM=set:\${folder}/poll.exe\")
endif()
")
# CTest reads a directory's include files before its tests, and those of a
# subdirectory after both, so this one is read from one: every test above,
# the console window's fixtures too, is then known to it.
add_subdirectory(package-paths)
