# The release, with POLL_RELEASE=ON (the release preset): what is released
# is built from the tarball alone, as its users build it; the work tree's
# scripts drive it, but none of its files enters what is released. Each
# configure makes poll-<version>.tar.gz of the commit checked out here
# (source-tarball.cmake) in staged/, unpacks it afresh into tarball/, and
# the build configures and builds that, from nothing, in tarball-build/: a
# Release build with its tests, beside it poll.exe. The package presets
# package that build into staged/ too; the release's tests are that build's
# tests of the packages and of its own poll, and these:
#   release.tarball  the tarball is the commit (check-tarball.cmake);
#   release.rebuild  the packages rebuild byte for byte from the tarball at
#                    another path, later, under umask 077, by the README's
#                    commands (rebuild-release.cmake).
# The workflow's last step, the poll_publish target, copies the three
# staged files into this directory and writes their SHA256SUMS beside them,
# and only once every test of the release passed (publish-release.cmake).

project(poll_release LANGUAGES NONE)
include(cmake/source-tarball.cmake)
include(ExternalProject)

# What an earlier run left goes first: its release, what a failed or killed
# run left half made, here or staged, and the scratch that runs once left
# here, before they made the packages in staged. Until the last step, this
# directory holds no release.
set(staged "${PROJECT_BINARY_DIR}/staged")
set(results "${PROJECT_BINARY_DIR}/release-tests.xml")
file(GLOB left LIST_DIRECTORIES true "${PROJECT_BINARY_DIR}/SHA256SUMS*"
     "${PROJECT_BINARY_DIR}/*.tar.gz" "${PROJECT_BINARY_DIR}/*.deb" "${PROJECT_BINARY_DIR}/*.zip"
     "${PROJECT_BINARY_DIR}/*.part" "${PROJECT_BINARY_DIR}/.tarball-*.git"
     "${PROJECT_BINARY_DIR}/_CPack_Packages")
file(REMOVE_RECURSE ${left} "${staged}" "${results}")
file(MAKE_DIRECTORY "${staged}")

poll_source_tarball("${PROJECT_SOURCE_DIR}" "${staged}" poll_tarball poll_commit version)
set(unpacked "${PROJECT_BINARY_DIR}/tarball")
set(source "${unpacked}/poll-${version}")
set(build "${PROJECT_BINARY_DIR}/tarball-build")
set(steps "${PROJECT_BINARY_DIR}/tarball-steps")
file(REMOVE_RECURSE "${unpacked}" "${build}" "${steps}")
file(MAKE_DIRECTORY "${unpacked}")
find_program(TAR_EXECUTABLE tar)
execute_process(COMMAND "${TAR_EXECUTABLE}" -xzf "${poll_tarball}" -C "${unpacked}"
                RESULT_VARIABLE status)
if(NOT TAR_EXECUTABLE OR NOT status EQUAL 0)
  message(FATAL_ERROR "tar could not unpack ${poll_tarball}.")
endif()

ExternalProject_Add(
  poll_from_tarball
  PREFIX "${steps}"
  SOURCE_DIR "${source}"
  BINARY_DIR "${build}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DPOLL_WINDOWS=ON
             -DPOLL_PACKAGE_TESTS=ON "-DPOLL_PACKAGE_DIRECTORY=${staged}"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

enable_testing()
add_test(NAME release.tarball
         COMMAND "${CMAKE_COMMAND}" "-DTARBALL=${poll_tarball}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DCOMMIT=${poll_commit}" -P "${PROJECT_SOURCE_DIR}/cmake/check-tarball.cmake")
add_test(
  NAME release.rebuild
  COMMAND
    sh -c "umask 077 && exec \"$0\" \"$@\"" "${CMAKE_COMMAND}" "-DTARBALL=${poll_tarball}"
    "-DPACKAGES=${staged}" -P "${PROJECT_SOURCE_DIR}/cmake/rebuild-release.cmake")
set_tests_properties(release.tarball release.rebuild PROPERTIES LABELS release)
set_tests_properties(release.rebuild PROPERTIES TIMEOUT 900)
# The build's own tests, those of the packages among them, are CTest's here too.
file(WRITE "${PROJECT_BINARY_DIR}/tarball-tests.cmake" "subdirs(\"${build}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${PROJECT_BINARY_DIR}/tarball-tests.cmake")

# The release's test preset writes its results to release-tests.xml, which
# this target reads.
add_custom_target(
  poll_publish
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DSTAGED=${staged}"
          "-DRESULTS=${results}" "-DRELEASE=${PROJECT_BINARY_DIR}"
          "-DCTEST=${CMAKE_CTEST_COMMAND}" -P "${PROJECT_SOURCE_DIR}/cmake/publish-release.cmake"
  VERBATIM)
