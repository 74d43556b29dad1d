# Run last by "cmake --install", and by cpack as it stages a package: the
# directories the install made, as note-made-directories.cmake found them,
# are opened to every user. mkdir(2) gave them the installer's umask, which
# sudo and su - keep: under 077, another user's man would find no page.

foreach(directory IN LISTS poll_made)
  file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
