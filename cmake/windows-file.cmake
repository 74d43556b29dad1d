# Makes one of the ZIP's texts from a copy of its source, run by the
# Windows build (content-stamps.cmake's poll_make_from): the text with
# Windows' line ends, @PROJECT_VERSION@ and @POLL_ZIP_NAME@ replaced.
#   cmake -DINPUT=... -DOUTPUT=... -DPROJECT_VERSION=... -DPOLL_ZIP_NAME=...
#         -P windows-file.cmake

configure_file("${INPUT}" "${OUTPUT}" @ONLY NEWLINE_STYLE CRLF)
