# Reads the release from the top entry of packaging/changelog, the one place
# it is written: POLL_VERSION, its version; POLL_SOURCE_DATE_EPOCH, its
# date in seconds since 1970; POLL_MAINTAINER_NAME and POLL_MAINTAINER_EMAIL,
# whom its trailer names. An entry it cannot read whole, from its heading
# to its trailer, stops the build, naming the line. The reading is a
# function's, so that its names stay its own.
function(poll_read_changelog changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
  # The lines are taken one at a time from the text, and never made a CMake
  # list, which a semicolon or an unmatched bracket in an entry would split
  # wrongly: any line is read as the text it is. A checkout may end its
  # lines with CR LF.
  file(READ "${changelog}" text)
  string(REPLACE "\r\n" "\n" text "${text}")

  # The entry runs from its heading, the first line, to its trailer, which
  # comes before the next heading.
  set(line 0)
  set(trailer "")
  # 1, not TRUE: a script (cmake -P) that reads the changelog with no
  # policies set would take TRUE for the name of a variable.
  while(1)
    math(EXPR line "${line} + 1")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(this "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} this)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" ${end} -1 text)
    endif()
    if(line EQUAL 1)
      if(NOT this MATCHES "^poll \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
        poll_changelog_error("is not \"poll (<major>.<minor>.<patch>) ...\".")
      endif()
      set(POLL_VERSION ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(this MATCHES "^ -- ")
      set(trailer "${this}")
      break()
    elseif(this MATCHES "^[^ ]")
      poll_changelog_error("begins an entry before the one above has its \" -- \" trailer.")
    endif()
    if(text STREQUAL "")
      poll_changelog_error("ends the file, and the top entry has no \" -- \" trailer.")
    endif()
  endwhile()
  if(NOT trailer MATCHES "^ -- ([^<>]+) <([^<>]+)>  (.*)$")
    poll_changelog_error("names no maintainer, \"Name <address>\".")
  endif()
  set(POLL_MAINTAINER_NAME "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(POLL_MAINTAINER_EMAIL "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(date "${CMAKE_MATCH_3}")
  if(NOT date MATCHES
     "^([A-Z][a-z][a-z]), ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-][0-9][0-9][0-9][0-9])$")
    poll_changelog_error("has no date in the form \"Sun, 20 Dec 2026 00:00:00 +0000\".")
  endif()
  set(weekday ${CMAKE_MATCH_1})
  set(day ${CMAKE_MATCH_2})
  set(month_name ${CMAKE_MATCH_3})
  set(year ${CMAKE_MATCH_4})
  set(hour ${CMAKE_MATCH_5})
  set(minute ${CMAKE_MATCH_6})
  set(second ${CMAKE_MATCH_7})
  set(zone ${CMAKE_MATCH_8})
  string(SUBSTRING "${zone}" 0 1 offset_sign)
  string(SUBSTRING "${zone}" 1 2 offset_hours)
  string(SUBSTRING "${zone}" 3 2 offset_minutes)
  set(offset "(${offset_sign}1) * (${offset_hours} * 3600 + ${offset_minutes} * 60)")

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${month_name}" month)
  if(month LESS 0)
    poll_changelog_error("has an unknown month, \"${month_name}\".")
  endif()
  set(month_days 31 28 31 30 31 30 31 31 30 31 30 31)
  math(EXPR by4 "${year} % 4")
  math(EXPR by100 "${year} % 100")
  math(EXPR by400 "${year} % 400")
  if(by4 EQUAL 0 AND (NOT by100 EQUAL 0 OR by400 EQUAL 0))
    list(REMOVE_AT month_days 1)
    list(INSERT month_days 1 29)
  endif()
  list(GET month_days ${month} last_day)
  if(day LESS 1 OR day GREATER last_day OR hour GREATER 23 OR minute GREATER 59 OR second GREATER 59)
    poll_changelog_error("has a date, \"${date}\", with no such day or time.")
  endif()
  if(offset_minutes GREATER 59)
    poll_changelog_error("has a time-zone offset, \"${zone}\", with no such minutes.")
  endif()

  # Days since 1970-01-01 of a date in the Gregorian calendar, counted from
  # March so that a leap day ends the year.
  if(month LESS 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR day_of_year "(153 * ((${month} + 10) % 12) + 2) / 5 + ${day} - 1")
  math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${day_of_year} - 719468")
  # 1970-01-01 was a Thursday.
  math(EXPR weekday_number "(${days} + 4) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday_number} actual_weekday)
  if(NOT weekday STREQUAL actual_weekday)
    poll_changelog_error("names a ${weekday}, but that day is a ${actual_weekday}.")
  endif()
  math(EXPR epoch
       "${days} * 86400 + ${hour} * 3600 + ${minute} * 60 + ${second} - ${offset}")
  if(epoch LESS 0)
    poll_changelog_error("has a date, \"${date}\", before 1970.")
  endif()
  set(POLL_SOURCE_DATE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()

# As a compiler does: the file, the line and what is wrong with it.
macro(poll_changelog_error what)
  message(FATAL_ERROR "${changelog}:${line}: this line ${what}")
endmacro()
