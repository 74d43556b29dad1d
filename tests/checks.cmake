# The maintainer's checks, with POLL_CHECKS=ON (the ci preset). Those
# labelled "source" read only the sources, so that they can run first and
# alone and a slip fails in seconds; "analysis" is clang-tidy's, on the
# compilation database and on the Windows helper that none holds; "install"
# installs the program built here; "package" tries cpack's guards.

macro(poll_need variable tool)
  find_program(${variable} ${tool})
  if(NOT ${variable})
    message(FATAL_ERROR "POLL_CHECKS needs ${tool}, which was not found.")
  endif()
endmacro()
poll_need(POLL_CLANG_FORMAT clang-format)
poll_need(POLL_CLANGXX clang++)
poll_need(POLL_CLANG_TIDY clang-tidy)
poll_need(POLL_RUN_CLANG_TIDY run-clang-tidy)
poll_need(POLL_MANDOC mandoc)
poll_need(POLL_GROFF groff)
poll_need(POLL_PYTHON python3)
poll_need(POLL_CROSS_CXX x86_64-w64-mingw32-g++)
poll_need(POLL_ZIP zip)

file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/*.cpp"
     "${PROJECT_SOURCE_DIR}/tests/*.cpp" "${PROJECT_SOURCE_DIR}/tests/*.hpp")
set(pages "${PROJECT_SOURCE_DIR}/man/poll.1" "${PROJECT_SOURCE_DIR}/man/et/poll.1")
set(scripts "${PROJECT_SOURCE_DIR}/cmake")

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
                   --groff "${POLL_GROFF}" "${page}")
endforeach()
add_test(NAME source.changelog_reading
         COMMAND "${CMAKE_COMMAND}" -P "${scripts}/check-read-changelog.cmake")
add_test(NAME source.tests_posix
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DCOMPILER=${POLL_CLANGXX}" -P "${scripts}/check-tests-posix.cmake")
get_property(tests DIRECTORY PROPERTY TESTS)
list(FILTER tests INCLUDE REGEX "^source\\.")
set_tests_properties(${tests} PROPERTIES LABELS source)

# The longest test, so that CTest starts it first.
add_test(NAME analysis.clang_tidy
         COMMAND "${POLL_RUN_CLANG_TIDY}" -quiet -clang-tidy-binary "${POLL_CLANG_TIDY}"
                 -p "${PROJECT_BINARY_DIR}" "^${PROJECT_SOURCE_DIR}/(main\\.cpp|tests/)")
set_tests_properties(analysis.clang_tidy PROPERTIES LABELS analysis COST 1000 TIMEOUT 900)
# The Windows helper, which only the cross-build compiles, with its flags.
add_test(NAME analysis.clang_tidy_windows
         COMMAND "${CMAKE_COMMAND}" "-DCLANG_TIDY=${POLL_CLANG_TIDY}"
                 "-DCROSS_COMPILER=${POLL_CROSS_CXX}"
                 "-DFLAGS=-std=c++17;-municode;${poll_warnings}"
                 "-DSOURCES=${PROJECT_SOURCE_DIR}/tests/read_console.cpp" -P
                 "${scripts}/check-windows-analysis.cmake")
set_tests_properties(analysis.clang_tidy_windows PROPERTIES LABELS analysis TIMEOUT 300)

add_test(NAME install.nested_prefix
         COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${PROJECT_BINARY_DIR}" -P
                 "${scripts}/check-install.cmake")
set_tests_properties(install.nested_prefix PROPERTIES LABELS install)

add_test(NAME package.guards
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DBUILD_DIR=${PROJECT_BINARY_DIR}" -P "${scripts}/check-package-guards.cmake")
set_tests_properties(package.guards PROPERTIES LABELS package TIMEOUT 900)
