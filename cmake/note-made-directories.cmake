# Run first by "cmake --install", and by cpack as it stages a package: sets
# poll_made to the directories the install is about to make, for
# open-made-directories.cmake, and notes them in the build directory, so
# that the uninstall script can remove those, once empty, and no other. An
# install into a DESTDIR is staged for a package, whose manager keeps its
# own list.

set(poll_made)
foreach(file IN LISTS poll_installed)
  get_filename_component(directory "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}" DIRECTORY)
  get_filename_component(directory "${directory}" ABSOLUTE)
  while(NOT EXISTS "${directory}")
    list(APPEND poll_made "${directory}")
    get_filename_component(directory "${directory}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES poll_made)
if(poll_made AND "$ENV{DESTDIR}" STREQUAL "")
  list(JOIN poll_made "\n" made)
  file(APPEND "${poll_made_directories}" "${made}\n")
endif()
