# The packages that cpack made in this build (the release preset), as their
# users get them: the .deb passes lintian, and the poll in it the whole
# suite; the ZIP holds what a Windows user needs, and its poll.exe and
# launcher pass the suite under Wine.

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb "${PROJECT_BINARY_DIR}/poll_${PROJECT_VERSION}_${architecture}.deb")
set(zip "${PROJECT_BINARY_DIR}/poll-${PROJECT_VERSION}-win64.zip")
set(unpacked "${PROJECT_BINARY_DIR}/unpacked")

# Down to its notes, hardening's among them, but for one: cpack's strip
# leaves the compiler's .comment section, which Debian's own strip removes.
add_test(NAME deb.lintian COMMAND lintian --fail-on error,warning,info --display-info
                                  --suppress-tags binary-has-unneeded-section
                                  --allow-root "${deb}")
add_test(NAME deb.unpack COMMAND "${CMAKE_COMMAND}" "-DARCHIVE=${deb}" "-DINTO=${unpacked}/deb"
                                 -P "${PROJECT_SOURCE_DIR}/cmake/unpack.cmake")
set_tests_properties(deb.unpack PROPERTIES FIXTURES_SETUP deb)
set_tests_properties(deb.lintian deb.unpack PROPERTIES LABELS deb)
poll_add_suite(deb deb "POLL_TEST_PROGRAM=${unpacked}/deb/usr/bin/poll")

set(folder "${unpacked}/zip/poll-${PROJECT_VERSION}-win64")
add_test(NAME zip.contents
         COMMAND "${CMAKE_COMMAND}" "-DZIP=${zip}" -P
                 "${PROJECT_SOURCE_DIR}/cmake/check-zip-contents.cmake")
add_test(NAME zip.unpack COMMAND "${CMAKE_COMMAND}" "-DARCHIVE=${zip}" "-DINTO=${unpacked}/zip"
                                 -P "${PROJECT_SOURCE_DIR}/cmake/unpack.cmake")
set_tests_properties(zip.unpack PROPERTIES FIXTURES_SETUP zip)
set_tests_properties(zip.contents zip.unpack PROPERTIES LABELS zip)
poll_add_wine(zip-wine "${folder}/poll.exe" zip_wine zip zip)
poll_add_suite(zip zip_wine ${poll_wine_environment} "POLL_TEST_PROGRAM=${folder}/poll.exe"
               "POLL_TEST_LAUNCHER=${folder}/run-poll.cmd")
