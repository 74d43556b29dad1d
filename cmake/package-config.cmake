# Read by cpack as it starts a package. The package's dates are the
# release's, from the changelog's top entry, so that it rebuilds byte for
# byte; a builder who sets SOURCE_DATE_EPOCH chooses another.
#
# cpack's own source package (the package_source target) is refused: it
# would pack whatever the source directory holds, untracked files and build
# trees too. The source of a release is its tarball. Only a source
# package's configuration names directories to install.
if(CPACK_INSTALLED_DIRECTORIES)
  message(FATAL_ERROR "cpack makes no source package of poll. The source of a "
                      "release is poll-<version>.tar.gz, made from the commit "
                      "checked out by \"cmake --build build --target poll_tarball\", "
                      "or with the packages by \"cmake --workflow --preset release\".")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_POLL_SOURCE_DATE_EPOCH}")
endif()

# What the builder's environment must not change, cpack's install among it,
# is put aside for the whole run (tool-environment.cmake).
include("${CPACK_POLL_SOURCE_DIR}/cmake/tool-environment.cmake")
poll_put_aside_tool_variables()
