# The manual pages bear the date of the release, which the build read from
# the changelog's top entry: -DEPOCH, in seconds since 1970.
#   cmake -DSOURCE_DIR=... -DEPOCH=... -P check-page-dates.cmake

set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP month "%B" UTC)
string(TIMESTAMP day "%d" UTC)
string(TIMESTAMP year "%Y" UTC)
string(TIMESTAMP iso "%Y-%m-%d" UTC)
string(REGEX REPLACE "^0" "" day "${day}")

foreach(check "man/poll.1:^\\.Dd ${month} ${day}, ${year}$"
              "man/et/poll.1:^\\.TH POLL 1 ${iso}( |$)")
  string(REGEX MATCH "^[^:]+" page "${check}")
  string(REGEX REPLACE "^[^:]+:" "" pattern "${check}")
  file(STRINGS "${SOURCE_DIR}/${page}" dated REGEX "${pattern}")
  if(NOT dated)
    message(FATAL_ERROR "${page} is not dated ${iso}, the date of the release "
                        "in packaging/changelog.")
  endif()
endforeach()
