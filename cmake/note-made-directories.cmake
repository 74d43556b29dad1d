# Run first by "cmake --install", and by cpack as it stages a package: sets
# poll_made to the directories the install is about to make, for
# open-made-directories.cmake, and notes them in the build directory, so
# that the uninstall script can remove those, once empty, and no other. An
# install into a DESTDIR is staged for a package, whose manager keeps its
# own list; there, every directory below the DESTDIR is the package's.

set(poll_made)
set(staging "$ENV{DESTDIR}")
if(staging)
  get_filename_component(staging "${staging}" ABSOLUTE)
endif()
foreach(file IN LISTS poll_installed)
  get_filename_component(directory "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}" DIRECTORY)
  get_filename_component(directory "${directory}" ABSOLUTE)
  set(staged FALSE)
  if(staging)
    string(FIND "${directory}" "${staging}/" staged)
    if(staged EQUAL 0)
      set(staged TRUE)
    endif()
  endif()
  while(staged OR NOT EXISTS "${directory}")
    list(APPEND poll_made "${directory}")
    get_filename_component(directory "${directory}" DIRECTORY)
    if(directory STREQUAL staging)
      break()
    endif()
  endwhile()
endforeach()
list(REMOVE_DUPLICATES poll_made)
if(poll_made AND NOT staging)
  list(JOIN poll_made "\n" made)
  file(APPEND "${poll_made_directories}" "${made}\n")
endif()
