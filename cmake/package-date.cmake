# Read by cpack as it makes a package. The package's dates are the release's,
# from the changelog's top entry, so that it rebuilds byte for byte; a
# builder who sets SOURCE_DATE_EPOCH chooses another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_POLL_SOURCE_DATE_EPOCH}")
endif()
