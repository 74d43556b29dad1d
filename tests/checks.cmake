# The maintainer's checks, with POLL_CHECKS=ON (the ci preset). Those
# labelled "source" read only the sources, so that they can run first and
# alone and a slip fails in seconds; "analysis" is clang-tidy's, on the
# compilation database and on the Windows helper that none holds; "docs"
# runs the program built here on the pages' and the README's examples;
# "install" installs it; "package" tries cpack's guards.

poll_need_programs(
  POLL_CHECKS
  POLL_CLANG_FORMAT clang-format
  POLL_CLANGXX clang++
  POLL_CLANG_TIDY clang-tidy
  POLL_RUN_CLANG_TIDY run-clang-tidy
  POLL_MANDOC mandoc
  POLL_GROFF groff
  POLL_PYTHON python3
  POLL_CROSS_CXX x86_64-w64-mingw32-g++
  POLL_ZIP zip
  POLL_VALGRIND valgrind)

file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/*.cpp"
     "${PROJECT_SOURCE_DIR}/tests/*.cpp" "${PROJECT_SOURCE_DIR}/tests/*.hpp")
set(pages "${PROJECT_SOURCE_DIR}/man/poll.1" "${PROJECT_SOURCE_DIR}/man/et/poll.1")
set(scripts "${PROJECT_SOURCE_DIR}/cmake")
# The flag of the build's C++ standard, as the compiler gets it, for the
# checks that run a compiler of their own.
set(standard "${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}")

add_test(NAME source.format COMMAND "${POLL_CLANG_FORMAT}" --dry-run --Werror ${sources})
add_test(NAME source.manual_lint COMMAND "${POLL_MANDOC}" -Tlint -W warning ${pages})
add_test(NAME source.manual_displays
         COMMAND "${POLL_PYTHON}" "${scripts}/check-page-displays.py" "${PROJECT_SOURCE_DIR}")
add_test(NAME source.manual_dates
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DEPOCH=${POLL_SOURCE_DATE_EPOCH}" -P "${scripts}/check-page-dates.cmake")
foreach(page IN LISTS pages)
  file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}" "${page}")
  string(MAKE_C_IDENTIFIER "${name}" name)
  add_test(NAME source.manual_rendering_${name}
           COMMAND "${POLL_PYTHON}" "${scripts}/check-page-rendering.py" --mandoc "${POLL_MANDOC}"
                   --groff "${POLL_GROFF}" --cmake "${CMAKE_COMMAND}" --web-page
                   "${scripts}/web-page.cmake" "${page}")
endforeach()
add_test(NAME source.changelog_reading
         COMMAND "${CMAKE_COMMAND}" -P "${scripts}/check-read-changelog.cmake")
add_test(NAME source.tests_posix
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DCOMPILER=${POLL_CLANGXX}" "-DFLAGS=${standard};${poll_libcxx}"
                 -P "${scripts}/check-tests-posix.cmake")
add_test(NAME source.publish_release
         COMMAND "${CMAKE_COMMAND}" "-DCTEST=${CMAKE_CTEST_COMMAND}" -P
                 "${scripts}/check-publish-release.cmake")
add_test(NAME source.release_configure
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DBUILD_DIR=${PROJECT_BINARY_DIR}" -P "${scripts}/check-release-configure.cmake")
get_property(tests DIRECTORY PROPERTY TESTS)
list(FILTER tests INCLUDE REGEX "^source\\.")
set_tests_properties(${tests} PROPERTIES LABELS source)

# The longest test, so that CTest starts it first.
add_test(NAME analysis.clang_tidy
         COMMAND "${CMAKE_COMMAND}" "-DRUN_CLANG_TIDY=${POLL_RUN_CLANG_TIDY}"
                 "-DCLANG_TIDY=${POLL_CLANG_TIDY}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
                 "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DFILES=^${PROJECT_SOURCE_DIR}/(main\\.cpp|tests/)"
                 -P "${scripts}/check-analysis.cmake")
set_tests_properties(analysis.clang_tidy PROPERTIES LABELS analysis COST 1000 TIMEOUT 900)
# The Windows helper, which only the cross-build compiles, with the flags
# that tests/CMakeLists.txt gives it there.
add_test(NAME analysis.clang_tidy_windows
         COMMAND "${CMAKE_COMMAND}" "-DCLANG_TIDY=${POLL_CLANG_TIDY}"
                 "-DCROSS_COMPILER=${POLL_CROSS_CXX}"
                 "-DFLAGS=${standard};${poll_read_console_flags};${poll_warnings}"
                 "-DSOURCES=${PROJECT_SOURCE_DIR}/tests/read_console.cpp"
                 "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DPASSED=${PROJECT_BINARY_DIR}/analysis-passed/windows" -P
                 "${scripts}/check-windows-analysis.cmake")
set_tests_properties(analysis.clang_tidy_windows PROPERTIES LABELS analysis TIMEOUT 300)

# Every value the program reads was set first: a counter left unset can
# pass every other test by chance, where its memory happens to be 0.
add_test(NAME analysis.memcheck
         COMMAND sh -c "printf '\\357\\273\\2772 2 5 7 99999999999 6 1 0\\n' |
                        \"$1\" --quiet --error-exitcode=9 \"$2\" >/dev/null"
                 sh "${POLL_VALGRIND}" "$<TARGET_FILE:poll>")
set_tests_properties(analysis.memcheck PROPERTIES LABELS analysis TIMEOUT 120)

# The pages' menu, prompt and examples, and the README's session, are what
# the program writes; each of its runs has a time limit.
add_test(NAME docs.examples COMMAND "${POLL_PYTHON}" "${scripts}/check-examples.py" --poll
                                    "$<TARGET_FILE:poll>" "${PROJECT_SOURCE_DIR}")
set_tests_properties(docs.examples PROPERTIES LABELS docs TIMEOUT 120)

# The install cases share the build's notes of what its installs made, so
# they run one at a time.
foreach(case IN ITEMS nested_prefix non_ascii_prefix special_prefix symlinked_prefix destdir
                      destdir_root new_build_directory)
  add_test(NAME install.${case}
           COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}"
                   "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DCASE=${case}" -P
                   "${scripts}/check-install.cmake")
  set_tests_properties(install.${case} PROPERTIES LABELS install RESOURCE_LOCK poll_install_notes
                                                  SKIP_REGULAR_EXPRESSION "^Skipped: ")
endforeach()

add_test(NAME package.guards
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DBUILD_DIR=${PROJECT_BINARY_DIR}" -P "${scripts}/check-package-guards.cmake")
set_tests_properties(package.guards PROPERTIES LABELS package TIMEOUT 900)
