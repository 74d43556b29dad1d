# Renders a manual page as the web page that the Windows ZIP holds:
#   cmake -DMANDOC=... -DPAGE=man/et/poll.1 -DLANGUAGE=et -DVERSION=1.0.0
#         -DOUTPUT=.../poll-et.html -P web-page.cmake
# The footer names the version: mdoc's from -Ios, man's from the source
# that its .TH names, "poll", which gets the version here. mandoc cuts an
# anchor at the first letter that is not ASCII, and a tag's at its first
# space ("S" for SÜNOPSIS, "Arv" for "Arv üle 6"); here each anchor is made
# of all its heading's words, Estonian letters as their ASCII base letters.
# And where the Estonian text refers to a section ("vt jaotist WINDOWS"),
# the reference is made a link, as mdoc's .Sx is in the English page.

foreach(variable MANDOC PAGE LANGUAGE VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "web-page.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${PAGE}" roff)
string(REGEX REPLACE "(\n\\.TH [^ ]+ [^ ]+ [^ ]+) poll " "\\1 \"poll ${VERSION}\" " roff
                     "${roff}")
file(WRITE "${OUTPUT}.roff" "${roff}")
execute_process(
  COMMAND "${MANDOC}" -T html "-Ios=poll ${VERSION}" "${OUTPUT}.roff"
  OUTPUT_VARIABLE html
  RESULT_VARIABLE rendered)
if(NOT rendered EQUAL 0 OR NOT html MATCHES "\n<html>\n")
  message(FATAL_ERROR "mandoc could not render ${PAGE}.")
endif()
string(REPLACE "\n<html>\n" "\n<html lang=\"${LANGUAGE}\">\n" html "${html}")

# An anchor as mandoc writes it, and a link to a section. A heading's text
# holds no "</a".
set(anchor "id=\"([^\"]*)\"><a class=\"permalink\" href=\"#[^\"]*\">(([^<]|<[^/]|</[^a])*)</a>")
set(section_link "class=\"Sx\" href=\"#([^\"]*)\"")

# The anchor made of a heading's text: its words, without their markup,
# joined by "_".
function(poll_anchor_of text result)
  string(REGEX REPLACE "<[^>]*>" "" text "${text}")
  foreach(letter "00C4:A" "00E4:a" "00D5:O" "00F5:o" "00D6:O" "00F6:o" "00DC:U" "00FC:u"
                 "0160:S" "0161:s" "017D:Z" "017E:z")
    string(SUBSTRING "${letter}" 0 4 code)
    string(SUBSTRING "${letter}" 5 1 base)
    string(REPLACE "&#x${code};" "${base}" text "${text}")
  endforeach()
  string(REGEX REPLACE "&[^&;]*;" " " text "${text}")
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" text "${text}")
  string(REGEX REPLACE "^_|_$" "" text "${text}")
  if(text STREQUAL "")
    message(FATAL_ERROR "A heading of ${PAGE} has no letter or digit for its anchor.")
  endif()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Each anchor, with the links to it, gets its new name in one pass, so
# that no new name is taken for an old one. The sections' texts and
# anchors are kept for their references below.
set(rest "${html}")
set(html "")
set(sections 0)
while(rest MATCHES "${anchor}")
  set(old "${CMAKE_MATCH_1}")
  set(text "${CMAKE_MATCH_2}")
  poll_anchor_of("${text}" new)
  set("anchor_${old}" "${new}")
  string(FIND "${rest}" "${CMAKE_MATCH_0}" at)
  string(LENGTH "${CMAKE_MATCH_0}" length)
  string(SUBSTRING "${rest}" 0 ${at} before)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(APPEND html "${before}id=\"${new}\"><a class=\"permalink\" href=\"#${new}\">${text}</a>")
  if(before MATCHES "<h1 class=\"Sh\" $")
    math(EXPR sections "${sections} + 1")
    set(section_${sections}_text "${text}")
    set(section_${sections}_anchor "${new}")
  endif()
endwhile()
string(APPEND html "${rest}")
set(rest "${html}")
set(html "")
while(rest MATCHES "${section_link}")
  set(old "${CMAKE_MATCH_1}")
  string(FIND "${rest}" "${CMAKE_MATCH_0}" at)
  string(LENGTH "${CMAKE_MATCH_0}" length)
  string(SUBSTRING "${rest}" 0 ${at} before)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  if(DEFINED "anchor_${old}")
    set(old "${anchor_${old}}")
  endif()
  string(APPEND html "${before}class=\"Sx\" href=\"#${old}\"")
endwhile()
string(APPEND html "${rest}")

# "jaotist WINDOWS", the Estonian "see WINDOWS", links the section.
set(section 0)
while(section LESS sections)
  math(EXPR section "${section} + 1")
  set(text "${section_${section}_text}")
  string(REGEX REPLACE "([][.*+?^$(){}|\\])" "\\\\\\1" pattern "${text}")
  string(REGEX REPLACE "jaotist([ \n]+)${pattern}([^A-Za-z0-9])"
                       "jaotist\\1<a class=\"Sx\" href=\"#${section_${section}_anchor}\">${text}</a>\\2"
                       html "${html}")
endwhile()

file(WRITE "${OUTPUT}" "${html}")
