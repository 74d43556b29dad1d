# Cross-builds poll.exe for 64-bit Windows with MinGW-w64, as Debian's
# g++-mingw-w64-x86-64 has it: the build of POLL_WINDOWS=ON uses it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/need-programs.cmake")
poll_need_programs("The Windows build" POLL_CROSS_CXX ${triplet}-g++)
set(CMAKE_CXX_COMPILER "${POLL_CROSS_CXX}")
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# No Windows has MinGW's C++ runtime, libgcc or libssp, so they are linked
# in, and poll.exe needs only Windows' own DLLs. The linker would stamp the
# time of the link into the PE header; the same sources make the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
