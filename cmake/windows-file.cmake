# Makes one of the ZIP's files from a copy of its source, run by the Windows
# build (content-stamps.cmake's poll_make_from):
#   -DKIND=text: the text with Windows' line ends, @PROJECT_VERSION@ and
#       @POLL_ZIP_NAME@ replaced;
#   -DKIND=page: the manual page as a web page, rendered by mandoc, in the
#       language -DLANGUAGE gives. Its footer names the version: mdoc's from
#       -Ios, man's from the source that its .TH names, "poll", which gets
#       the version here.
#   cmake -DKIND=... -DINPUT=... -DOUTPUT=... -DPROJECT_VERSION=... [-DPOLL_ZIP_NAME=...]
#         [-DMANDOC=... -DLANGUAGE=...] -P windows-file.cmake

if(KIND STREQUAL "text")
  configure_file("${INPUT}" "${OUTPUT}" @ONLY NEWLINE_STYLE CRLF)
  return()
endif()

file(READ "${INPUT}" roff)
string(REGEX REPLACE "(\n\\.TH [^ ]+ [^ ]+ [^ ]+) poll " "\\1 \"poll ${PROJECT_VERSION}\" " roff
                     "${roff}")
file(WRITE "${OUTPUT}.roff" "${roff}")
execute_process(
  COMMAND "${MANDOC}" -T html "-Ios=poll ${PROJECT_VERSION}" "${OUTPUT}.roff"
  OUTPUT_VARIABLE html
  RESULT_VARIABLE rendered)
if(NOT rendered EQUAL 0 OR NOT html MATCHES "\n<html>\n")
  message(FATAL_ERROR "mandoc could not render ${INPUT}.")
endif()
string(REPLACE "\n<html>\n" "\n<html lang=\"${LANGUAGE}\">\n" html "${html}")
file(WRITE "${OUTPUT}" "${html}")
