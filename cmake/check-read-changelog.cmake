# The changelog reader, read-changelog.cmake, on a table of changelogs: each
# row gives the version, the date in seconds since 1970 and the maintainer
# that the reader must take from it, or the line it must name and what it
# must say of it.
#   cmake -P check-read-changelog.cmake
# A changelog that the reader refuses stops the CMake that reads it, so each
# row is read by a CMake of its own (this script, given -DCHANGELOG=...), in
# a scratch directory of this run's own. It fails naming every row that went
# wrong.

if(DEFINED CHANGELOG)
  include("${CMAKE_CURRENT_LIST_DIR}/read-changelog.cmake")
  poll_read_changelog("${CHANGELOG}")
  message("${POLL_VERSION} ${POLL_SOURCE_DATE_EPOCH} ${POLL_MAINTAINER_NAME} <${POLL_MAINTAINER_EMAIL}>")
  return()
endif()

# The rows. Each text is a changelog, built from these parts; none is ever
# made a CMake list, so that a row may hold any character.
set(heading "poll (2.3.4) unstable; urgency=medium\n\n")
set(item "  * A change.\n\n")
set(maintainer "The poll authors <poll@example.org>")
set(by " -- ${maintainer}  ")
set(dated "${by}Sun, 20 Dec 2026 00:00:00 +0000\n")
set(rows 0)
function(row name expected text)
  math(EXPR rows "${rows} + 1")
  set(rows ${rows} PARENT_SCOPE)
  set(name_${rows} "${name}" PARENT_SCOPE)
  set(expected_${rows} "${expected}" PARENT_SCOPE)
  set(text_${rows} "${text}" PARENT_SCOPE)
endfunction()

row("ReadsTheVersionAndTheDate" "2.3.4 1797724800 ${maintainer}" "${heading}${item}${dated}")
row("TakesAnUnmatchedBracketAsText" "2.3.4 1797724800 ${maintainer}"
    "${heading}  * Reads [ as text.\n\n${dated}")
row("TakesEveryOtherCharacterAsText" "2.3.4 1797724800 ${maintainer}"
    "${heading}  * Reads ], ;, \\, \${x} and [[ as text.\n\n${dated}")
row("ReadsCrLfLines" "2.3.4 1797724800 ${maintainer}"
    "poll (2.3.4) unstable; urgency=medium\r\n\r\n  * A change.\r\n\r\n${by}Sun, 20 Dec 2026 00:00:00 +0000\r\n")
row("TakesAnOffsetEastOfUtc" "2.3.4 1797719400 ${maintainer}"
    "${heading}${item}${by}Sun, 20 Dec 2026 00:00:00 +0130\n")
row("TakesAnOffsetWestOfUtc" "2.3.4 1797726600 ${maintainer}"
    "${heading}${item}${by}Sat, 19 Dec 2026 23:00:00 -0130\n")
row("TakesTheFirstSecondOf1970" "2.3.4 0 ${maintainer}"
    "${heading}${item}${by}Thu, 01 Jan 1970 00:00:00 +0000\n")
row("TakesALeapDay" "2.3.4 1709208000 ${maintainer}"
    "${heading}${item}${by}Thu, 29 Feb 2024 12:00:00 +0000\n")
row("ReadsTheMaintainerOfTheTopEntry" "2.3.4 1797724800 Tõnu Tamm-Õun <tõnu@example.ee>"
    "${heading}${item} -- Tõnu Tamm-Õun <tõnu@example.ee>  Sun, 20 Dec 2026 00:00:00 +0000\n\npoll (2.3.3) unstable; urgency=medium\n\n${item}${dated}")
row("ReadsOnlyTheTopEntry" "2.3.4 1797724800 ${maintainer}"
    "${heading}${item}${dated}\npoll (not a version)\n")

row("RefusesAnotherProgram" "1: this line is not \"poll (<major>.<minor>.<patch>) ...\"."
    "other (2.3.4) unstable; urgency=medium\n\n${item}${dated}")
row("RefusesANextHeadingBeforeTheTrailer"
    "3: this line begins an entry before the one above has its \" -- \" trailer."
    "${heading}poll (2.3.3) unstable; urgency=medium\n\n${dated}")
row("NamesTheLastLineWhenAnEntryWithABracketHasNoTrailer"
    "4: this line ends the file, and the top entry has no \" -- \" trailer."
    "${heading}  * Reads [ as text.\n\n")
row("RefusesATrailerWithNoMaintainer"
    "5: this line names no maintainer, \"Name <address>\"."
    "${heading}${item} -- poll@example.org  Sun, 20 Dec 2026 00:00:00 +0000\n")
row("RefusesADateInAnotherForm"
    "5: this line has no date in the form \"Sun, 20 Dec 2026 00:00:00 +0000\"."
    "${heading}${item}${by}2026-12-20 00:00:00 +0000\n")
row("RefusesAnUnknownMonth" "5: this line has an unknown month, \"Dez\"."
    "${heading}${item}${by}Sun, 20 Dez 2026 00:00:00 +0000\n")
row("RefusesADayThatIsNot"
    "5: this line has a date, \"Sat, 29 Feb 2025 00:00:00 +0000\", with no such day or time."
    "${heading}${item}${by}Sat, 29 Feb 2025 00:00:00 +0000\n")
row("RefusesOffsetMinutesOf60OrMore"
    "5: this line has a time-zone offset, \"+0099\", with no such minutes."
    "${heading}${item}${by}Sun, 20 Dec 2026 00:00:00 +0099\n")
row("RefusesAWrongWeekday" "5: this line names a Mon, but that day is a Sun."
    "${heading}${item}${by}Mon, 20 Dec 2026 00:00:00 +0000\n")
row("RefusesADateBefore1970"
    "5: this line has a date, \"Wed, 31 Dec 1969 00:00:00 +0000\", before 1970."
    "${heading}${item}${by}Wed, 31 Dec 1969 00:00:00 +0000\n")

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp could not make a directory.")
endif()
set(wrong "")
foreach(index RANGE 1 ${rows})
  set(changelog "${scratch}/${name_${index}}")
  file(WRITE "${changelog}" "${text_${index}}")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${changelog}" -P
                          "${CMAKE_CURRENT_LIST_FILE}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE said RESULT_VARIABLE status)
  # CMake wraps and indents a message, so a refusal is compared by its
  # words, without CMake's own around it.
  string(REGEX REPLACE "[ \n]+" " " said "${said}")
  string(REGEX REPLACE "^.*\\(message\\): |( Call Stack.*)? $" "" said "${said}")
  string(REPLACE "${changelog}:" "" said "${said}")
  set(refused FALSE)
  if(NOT status EQUAL 0)
    set(refused TRUE)
  endif()
  set(refusal FALSE)
  if(expected_${index} MATCHES "^[0-9]+: ")
    set(refusal TRUE)
  endif()
  if(NOT said STREQUAL expected_${index} OR NOT refused STREQUAL refusal)
    string(APPEND wrong "\n${name_${index}}:\n  wanted: ${expected_${index}}\n"
                        "  got:    ${said} (status ${status})")
  endif()
endforeach()
file(REMOVE_RECURSE "${scratch}")
if(NOT wrong STREQUAL "")
  message(FATAL_ERROR "The changelog reader reads these rows wrongly:${wrong}")
endif()
message(STATUS "The changelog reader read all ${rows} rows as it should.")
