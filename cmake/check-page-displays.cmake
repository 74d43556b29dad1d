# The Estonian manual page says what the English one says, and its displays
# show what the program writes (the menu, the prompt, the examples): they
# must be the same lines in both, so that a change to one fails until it is
# made to the other too. Requests within a display (a line that begins with
# "." or "'", such as tab stops) are a page's own.
#   cmake -DSOURCE_DIR=... -P check-page-displays.cmake

function(poll_displays page variable)
  file(STRINGS "${page}" lines)
  set(displays)
  set(within FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\.(Bd -literal|nf$)")
      set(within TRUE)
    elseif(line MATCHES "^\\.(Ed|fi)$")
      set(within FALSE)
    elseif(within AND NOT line MATCHES "^[.']")
      string(APPEND displays "${line}\n")
    endif()
  endforeach()
  set(${variable} "${displays}" PARENT_SCOPE)
endfunction()

poll_displays("${SOURCE_DIR}/man/poll.1" english)
poll_displays("${SOURCE_DIR}/man/et/poll.1" estonian)
if(english STREQUAL "")
  message(FATAL_ERROR "man/poll.1 shows no display.")
endif()
if(NOT english STREQUAL estonian)
  message(FATAL_ERROR "man/poll.1 and man/et/poll.1 show different displays:\n"
                      "man/poll.1:\n${english}\nman/et/poll.1:\n${estonian}")
endif()
