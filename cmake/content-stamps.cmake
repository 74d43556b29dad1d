# Run by every build, before anything is compiled: a stamp for each source
# that the build turns into what is installed, rewritten only where the
# source's bytes changed since the stamp was written. What is made from the
# source depends on its stamp too, so that it is made again whenever its
# bytes change, even where the file is put back under an older time stamp,
# which make alone would take for up to date: what is built, and so
# installed and packaged, is what the sources hold now.
#   cmake -DSOURCE_DIR=... -DSTAMPS=<directory> -DFILES=<path,...> -P content-stamps.cmake

string(REPLACE "," ";" files "${FILES}")
foreach(path IN LISTS files)
  file(SHA256 "${SOURCE_DIR}/${path}" hash)
  set(stamp "${STAMPS}/${path}.sha256")
  set(old)
  if(EXISTS "${stamp}")
    file(READ "${stamp}" old)
  endif()
  if(NOT old STREQUAL hash)
    file(WRITE "${stamp}" "${hash}")
  endif()
endforeach()
