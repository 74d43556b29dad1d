# Run by cpack once the install has staged a package in cpack's own
# directory: every directory of the staged tree is opened to every user.
# cpack made the top ones (usr, for the .deb) itself, before the install,
# under the packager's umask, so the install does not count them as its own.

if(NOT CPACK_TEMPORARY_DIRECTORY MATCHES "/_CPack_Packages/.")
  message(FATAL_ERROR "cpack's staging directory is not known: \"${CPACK_TEMPORARY_DIRECTORY}\".")
endif()
file(GLOB_RECURSE directories LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(directory IN LISTS directories)
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
