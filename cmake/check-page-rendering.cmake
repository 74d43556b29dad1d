# Checks a manual page as its readers see it, rendered by mandoc and by groff
# at the widths of common terminals:
#
#   cmake -DPAGE=<page> -DMANDOC=<mandoc> -DGROFF=<groff> \
#       -P cmake/check-page-rendering.cmake
#
# A display shows what the program writes, so a line of it that holds a tab
# must look as a terminal shows that output: each tab reaches the next
# multiple of 8 columns from the start of the line, which begins at the
# display's indentation. man(7) sets its tab stops 5 columns apart unless the
# page sets them. And the prompt must stand with single spaces: a renderer
# that justifies a line may spread its words, literal ones too, unless the
# page keeps them together.
#
# It fails naming the page, the renderer, the width and each line that is
# wrong.
cmake_minimum_required(VERSION 3.21)

foreach(variable IN ITEMS PAGE MANDOC GROFF)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "Usage: cmake -DPAGE=<page> -DMANDOC=<mandoc> "
                        "-DGROFF=<groff> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()

set(prompt "Keda eelistad (1..6)?")
set(widths 60 66 72 80 90 100)

# CMake splits a list at every semicolon, and not inside brackets, so text
# is turned into a list of lines only with those three characters replaced;
# they are put back only in messages.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
# mandoc writes an unbreakable space as U+00A0, which a reader sees as a
# space.
string(ASCII 194 160 no_break_space)
string(ASCII 8 backspace)
string(ASCII 128 first_continuation)
string(ASCII 191 last_continuation)
set(continuation "[${first_continuation}-${last_continuation}]")
set(not_continuation "[^${first_continuation}-${last_continuation}]")

function(split_lines text out)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(shown line out)
  string(REPLACE "${semicolon}" ";" line "${line}")
  string(REPLACE "${open_bracket}" "[" line "${line}")
  string(REPLACE "${close_bracket}" "]" line "${line}")
  string(REPLACE "\t" "\\t" line "${line}")
  set(${out} "'${line}'" PARENT_SCOPE)
endfunction()

# Columns are characters, not bytes: UTF-8's continuation bytes take none.
function(columns text out)
  string(REGEX REPLACE "${continuation}" "" text "${text}")
  string(LENGTH "${text}" length)
  set(${out} ${length} PARENT_SCOPE)
endfunction()

function(expand_tabs line out)
  set(expanded "")
  set(rest "${line}")
  string(FIND "${rest}" "\t" tab)
  while(NOT tab EQUAL -1)
    string(SUBSTRING "${rest}" 0 ${tab} before)
    math(EXPR after "${tab} + 1")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(APPEND expanded "${before}")
    columns("${expanded}" column)
    math(EXPR padding "8 - ${column} % 8")
    string(REPEAT " " ${padding} spaces)
    string(APPEND expanded "${spaces}")
    string(FIND "${rest}" "\t" tab)
  endwhile()
  string(APPEND expanded "${rest}")
  set(${out} "${expanded}" PARENT_SCOPE)
endfunction()

# The same words, however they are spaced: to find a line rendered wrongly.
function(words line out)
  string(REGEX REPLACE "[ \t]+" " " line "${line}")
  string(STRIP "${line}" line)
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# The lines of the page's displays that hold a tab, as they are to be seen,
# in the order of the page, each with the 1-based index of the display it is
# in and whether a line of the same display comes before it. Request lines
# inside a display are formatting, not text. Only the escapes that displays
# of text use are turned into what they show.
file(READ "${PAGE}" source)
if(source MATCHES "(^|\n)\\.Dd")
  set(macros mdoc)
  set(display_start "^\\.Bd -literal")
  set(display_end "^\\.Ed$")
else()
  set(macros man)
  set(display_start "^\\.nf$")
  set(display_end "^\\.fi$")
endif()
split_lines("${source}" source_lines)
set(expected "")
set(display 0)
set(in_display FALSE)
foreach(line IN LISTS source_lines)
  if(NOT in_display)
    if(line MATCHES "${display_start}")
      set(in_display TRUE)
      set(has_line_before FALSE)
      math(EXPR display "${display} + 1")
    endif()
    continue()
  endif()
  if(line MATCHES "${display_end}")
    set(in_display FALSE)
    continue()
  endif()
  if(line MATCHES "^[.']")
    continue()
  endif()
  if(line MATCHES "\t")
    string(REPLACE "\\&" "" text "${line}")
    string(REPLACE "\\-" "-" text "${text}")
    string(REPLACE "\\e" "\\" text "${text}")
    expand_tabs("${text}" text)
    list(LENGTH expected index)
    set(display_${index} ${display})
    set(after_line_${index} ${has_line_before})
    set(source_${index} "${line}")
    list(APPEND expected "${text}")
  endif()
  set(has_line_before TRUE)
endforeach()
if(in_display)
  message(FATAL_ERROR "${PAGE}: a display is not closed.")
endif()

# A problem is told with the lines concerned on lines of their own, indented,
# so that CMake shows them as they are, spaces and all. For each renderer
# and width only the first wrong line of each kind is shown, and how many
# more there are.
set(problems "")
function(problem where kind)
  if(DEFINED first_${kind})
    math(EXPR more_${kind} "${more_${kind}} + 1")
    set(more_${kind} ${more_${kind}} PARENT_SCOPE)
  else()
    set(text "\n${where}: ")
    foreach(part IN LISTS ARGN)
      string(APPEND text "${part}")
    endforeach()
    set(first_${kind} "${text}" PARENT_SCOPE)
    set(more_${kind} 0 PARENT_SCOPE)
  endif()
endfunction()

foreach(renderer IN ITEMS mandoc groff)
  foreach(width IN LISTS widths)
    if(renderer STREQUAL "mandoc")
      set(command "${MANDOC}" -T utf8 -O width=${width} "${PAGE}")
    else()
      # preconv (-K) reads the UTF-8 page; no overstrikes (-P-cbou); one
      # long page (cR), as man shows it.
      set(command "${GROFF}" -${macros} -K utf8 -T utf8 -P-cbou -rcR=1
                  -rLL=${width}n -rLT=${width}n "${PAGE}")
    endif()
    execute_process(COMMAND ${command} OUTPUT_VARIABLE rendering
                    ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${PAGE}: ${renderer} at width ${width} failed "
                          "(${status}): ${errors}")
    endif()
    set(where "${PAGE}: ${renderer}, width ${width}")
    unset(first_display)
    unset(first_prompt)
    # Underline and bold by overstrike: "_", backspace, a character, and a
    # character, backspace, the same one. What is left is the character.
    string(REPLACE "_${backspace}" "" rendering "${rendering}")
    string(REGEX REPLACE "${backspace}${not_continuation}${continuation}*" ""
           rendering "${rendering}")
    string(REPLACE "${no_break_space}" " " rendering "${rendering}")
    split_lines("${rendering}" rendered)
    list(LENGTH rendered rendered_count)

    # Each display line is looked for in order, past the one before, as
    # the same line may stand in several displays. The display's
    # indentation is that of the line rendered above the display's first
    # line with a tab, when that is a line of the display too.
    set(next 0)
    set(indentation_of_display "")
    set(display_indented 0)
    list(LENGTH expected expected_count)
    if(expected_count GREATER 0)
      math(EXPR last_expected "${expected_count} - 1")
      foreach(index RANGE ${last_expected})
        list(GET expected ${index} want)
        words("${want}" want_words)
        set(found -1)
        set(at ${next})
        while(at LESS rendered_count)
          list(GET rendered ${at} line)
          string(REGEX REPLACE " +$" "" line "${line}")
          words("${line}" line_words)
          if(line_words STREQUAL want_words)
            set(found ${at})
            break()
          endif()
          math(EXPR at "${at} + 1")
        endwhile()
        shown("${source_${index}}" source_shown)
        if(found EQUAL -1)
          problem("${where}" display
                  "a display line is not shown\n  line:     ${source_shown}")
          continue()
        endif()
        math(EXPR next "${found} + 1")
        if(NOT display_indented EQUAL display_${index})
          set(display_indented ${display_${index}})
          set(indentation_of_display "")
          if(after_line_${index} AND found GREATER 0)
            math(EXPR above "${found} - 1")
            list(GET rendered ${above} line_above)
            string(REGEX MATCH "^ *" indentation_of_display "${line_above}")
          else()
            string(REGEX MATCH "^ *" indentation_of_display "${line}")
          endif()
        endif()
        if(NOT line STREQUAL "${indentation_of_display}${want}")
          shown("${line}" got)
          shown("${indentation_of_display}${want}" wanted)
          problem("${where}" display "a display line renders wrongly\n"
                  "  line:     ${source_shown}\n  rendered: ${got}\n"
                  "  wanted:   ${wanted}")
        endif()
      endforeach()
    endif()

    string(REPLACE "." "\\." prompt_pattern "${prompt}")
    string(REPLACE "(" "\\(" prompt_pattern "${prompt_pattern}")
    string(REPLACE ")" "\\)" prompt_pattern "${prompt_pattern}")
    string(REPLACE "?" "\\?" prompt_pattern "${prompt_pattern}")
    foreach(line IN LISTS rendered)
      string(REGEX MATCHALL "Keda" mentions "${line}")
      string(REGEX MATCHALL "${prompt_pattern}" prompts "${line}")
      list(LENGTH mentions mentioned)
      list(LENGTH prompts whole)
      if(NOT mentioned EQUAL whole)
        shown("${line}" got)
        problem("${where}" prompt "the prompt '${prompt}' is not on one "
                "line with single spaces\n  rendered: ${got}")
      endif()
    endforeach()

    foreach(kind IN ITEMS display prompt)
      if(DEFINED first_${kind})
        string(APPEND problems "${first_${kind}}")
        if(more_${kind} GREATER 0)
          string(APPEND problems "\n  and ${more_${kind}} more such lines")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${PAGE} does not render as it should:${problems}")
endif()
