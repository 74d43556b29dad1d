# The builder's environment may choose the compiler and its flags (CXX,
# CXXFLAGS, LDFLAGS) and the packages' date (SOURCE_DATE_EPOCH), and
# nothing else that reaches a package.
set(poll_builder_variables CXX CXXFLAGS LDFLAGS SOURCE_DATE_EPOCH)

# These variables would reach a package: gzip takes options from GZIP,
# Info-ZIP's zip from ZIPOPT and ZIP, GNU tar from TAR_OPTIONS, and cpack's
# install from CMAKE_INSTALL_MODE, which can make the packaged files
# symlinks into the build tree. cpack's dpkg-shlibdeps reads dpkg's
# database where DPKG_ROOT and DPKG_ADMINDIR say: in another, it finds no
# library's package, and the .deb depends on none.
set(poll_tool_variables GZIP ZIPOPT ZIP TAR_OPTIONS CMAKE_INSTALL_MODE DPKG_ROOT DPKG_ADMINDIR)

# A build rule runs such a tool under this command, which puts them aside.
set(POLL_TOOL_ENVIRONMENT "${CMAKE_COMMAND}" -E env)
foreach(variable IN LISTS poll_tool_variables)
  list(APPEND POLL_TOOL_ENVIRONMENT "--unset=${variable}")
endforeach()

# A script that runs such a tool calls this first: it puts them aside for
# the script and every process it starts.
function(poll_put_aside_tool_variables)
  foreach(variable IN LISTS poll_tool_variables)
    unset(ENV{${variable}})
  endforeach()
endfunction()
