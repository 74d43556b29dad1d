# Run first by "cmake --install": notes, in the build directory, each
# directory the install is about to make under its prefix, so that the
# uninstall script can remove those, once empty, and no other. An install
# into a DESTDIR is staged for a package, whose manager keeps its own list.

if("$ENV{DESTDIR}" STREQUAL "")
  set(made)
  foreach(file IN LISTS poll_installed)
    get_filename_component(directory "${CMAKE_INSTALL_PREFIX}/${file}" DIRECTORY)
    get_filename_component(directory "${directory}" ABSOLUTE)
    while(NOT EXISTS "${directory}")
      list(APPEND made "${directory}")
      get_filename_component(directory "${directory}" DIRECTORY)
    endwhile()
  endforeach()
  if(made)
    list(REMOVE_DUPLICATES made)
    list(JOIN made "\n" made)
    file(APPEND "${poll_made_directories}" "${made}\n")
  endif()
endif()
