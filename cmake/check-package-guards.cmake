# cpack's guards, tried on a scratch clone of the sources: cpack packages a
# clean commit, and refuses, saying why,
#   dirty:        where the build made the package from a file that differs
#                 from the commit;
#   race:         where a file was edited as cpack built and put back, with
#                 its old time stamp, before cpack checked;
#   compile:      where a file was edited as the compiler started and put
#                 back as it ended: the build fails, and builds it again;
#   configured:   where the configure read a file that differs from the
#                 commit, put back since under its old time stamp;
#   no-git:       where git is not found to tell which commit it is;
#   reconfigure:  where the build that cpack ran had to configure again;
#   source:       to make cpack's own source package (package_source);
# and it packs what the commit holds
#   environment:  the same bytes, where the environment holds variables
#                 that would reach the build's tools and cpack's;
#   undone:       where a file was edited and built, then put back with its
#                 old bytes and time stamp, as in the ZIP's readme.
# The clone holds the work tree as it is, committed, so that the guards
# tried are the work tree's. It is removed at the end, whatever the outcome.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -P check-package-guards.cmake

cmake_policy(SET CMP0007 NEW)
include("${CMAKE_CURRENT_LIST_DIR}/git-commit.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/read-changelog.cmake")

execute_process(COMMAND mktemp -d "${BUILD_DIR}/package-guards.XXXXXX" RESULT_VARIABLE status
                OUTPUT_VARIABLE top ERROR_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mktemp -d failed:\n${output}")
endif()
set(clone "${top}/poll")

function(fail message)
  file(REMOVE_RECURSE "${top}")
  message(FATAL_ERROR "${message}")
endfunction()

# Runs a command in `directory`; sets `output` to what it printed, and
# `status` to its exit status.
function(run directory)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${directory}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(output "${output}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

# Runs a step that must succeed; sets `output` to what it printed.
function(step what directory)
  run("${directory}" ${ARGN})
  if(NOT status EQUAL 0)
    fail("${what} failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# git's settings are put aside for git alone (git-commit.cmake): what else
# the scripts start, cpack and the build here among them, gets none of
# them from the scripts.
execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE environment)
if(environment MATCHES "(^|\n)GIT_CONFIG_(GLOBAL|NOSYSTEM)=")
  fail("git-commit.cmake leaves git's settings to every program the scripts start")
endif()

# The clone: a new repository whose one commit holds the work tree's files
# as they are, each read afresh, as no index of the new repository knows
# them yet.
step("git init" "${top}" ${poll_git} init -q "${clone}")
step("git ls-files" "${SOURCE_DIR}" ${poll_git} -c core.quotePath=false ls-files
     --cached --others --exclude-standard)
string(REGEX MATCHALL "[^\n]+" files "${output}")
foreach(file IN LISTS files)
  if(EXISTS "${SOURCE_DIR}/${file}")
    get_filename_component(directory "${clone}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    file(COPY_FILE "${SOURCE_DIR}/${file}" "${clone}/${file}")
  endif()
endforeach()
step("git add" "${clone}" ${poll_git} add -A)
step("git commit" "${clone}" ${poll_git} -c user.name=poll -c user.email=poll@example.org
     commit -q --no-verify -m "The work tree")

set(build "${clone}/build")
set(windows "${clone}/build-windows")
set(cpack "${CMAKE_CPACK_COMMAND}")
step("The configure" "${clone}" "${CMAKE_COMMAND}" -B build)
step("The build" "${clone}" "${CMAKE_COMMAND}" --build build)
step("The Windows configure" "${clone}" "${CMAKE_COMMAND}" -B build-windows
     "-DCMAKE_TOOLCHAIN_FILE=${clone}/cmake/x86_64-w64-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release)
step("The Windows build" "${clone}" "${CMAKE_COMMAND}" --build build-windows)

set(wrong "")
# Expects the last cpack run to have refused with `refusal` (a regular
# expression), and made no package.
function(expect_refusal case refusal)
  string(REGEX REPLACE "[ \n]+" " " said "${output}")
  file(GLOB made "${build}/*.deb" "${build}/*.tar.gz")
  if(status EQUAL 0 OR NOT said MATCHES "${refusal}" OR made)
    string(APPEND wrong "\n${case}: cpack did not refuse as it should "
                        "(status ${status}; made: ${made}):\n${output}")
  endif()
  set(wrong "${wrong}" PARENT_SCOPE)
endfunction()
# Expects the last cpack run to have made its package.
function(expect_package case)
  if(NOT status EQUAL 0)
    string(APPEND wrong "\n${case}: cpack failed (status ${status}):\n${output}")
  endif()
  set(wrong "${wrong}" PARENT_SCOPE)
endfunction()
# Puts `file` of the clone aside with its time stamp, and puts it back.
function(save file)
  step("Saving ${file}" "${clone}" cp -p "${file}" "${top}/saved")
endfunction()
function(put_back file)
  step("Putting ${file} back" "${clone}" cp -p "${top}/saved" "${file}")
endfunction()

run("${build}" "${cpack}" -G DEB)
expect_package(clean)
file(GLOB packages "${build}/*.deb")
set(clean "")
if(packages)
  file(SHA256 "${packages}" clean)
endif()
file(REMOVE ${packages})

# The same package, where the environment holds what would reach the
# build's tools and cpack's and must not (cmake/tool-environment.cmake):
# the build under it compresses the page again, and cpack packs it.
set(tool_variables GZIP=--rsyncable CMAKE_INSTALL_MODE=ABS_SYMLINK "DPKG_ADMINDIR=${top}/no-dpkg"
                    "DPKG_ROOT=${top}/no-root")
file(TOUCH "${clone}/man/poll.1")
step("The build in that environment" "${clone}" "${CMAKE_COMMAND}" -E env ${tool_variables}
     "${CMAKE_COMMAND}" --build build)
run("${build}" "${CMAKE_COMMAND}" -E env ${tool_variables} "${cpack}" -G DEB)
expect_package(environment)
file(GLOB packages "${build}/*.deb")
set(made "")
if(packages)
  file(SHA256 "${packages}" made)
endif()
if(NOT made STREQUAL clean)
  string(APPEND wrong "\nenvironment: the package is not the one made without it "
                      "(${packages}).")
endif()
file(REMOVE ${packages})

# The program's source edited: the build cpack runs compiles it.
save(main.cpp)
file(APPEND "${clone}/main.cpp" "// An edit.\n")
run("${build}" "${cpack}" -G DEB)
expect_refusal(dirty "differ from commit [0-9a-f]+: main.cpp, as the build read it")

# The same edit, put back by a script that cpack runs between its build and
# its check.
file(WRITE "${top}/put-back.cmake"
     "execute_process(COMMAND cp -p \"${top}/saved\" \"${clone}/main.cpp\")\n")
file(WRITE "${top}/race.cmake" "include(\"${build}/CPackConfig.cmake\")
list(PREPEND CPACK_PRE_BUILD_SCRIPTS \"${top}/put-back.cmake\")\n")
run("${build}" "${cpack}" -G DEB --config "${top}/race.cmake")
expect_refusal(race "differ from commit [0-9a-f]+: main.cpp, as the build read it")
run("${build}" "${cpack}" -G DEB)
expect_package("race, then cpack again")
file(GLOB packages "${build}/*.deb")
file(REMOVE ${packages})

# The same edit, made as the compiler starts and put back, with its old time
# stamp, when it is done: a compiler launcher does it, once.
set(launcher "${top}/edit-while-compiling.sh")
file(WRITE "${launcher}" "#!/bin/sh
if [ -e '${top}/edit-once' ]; then
  rm '${top}/edit-once'
  cp -p '${clone}/main.cpp' '${top}/saved-program'
  echo '// An edit.' >> '${clone}/main.cpp'
  \"$@\"
  status=$?
  cp -p '${top}/saved-program' '${clone}/main.cpp'
  exit $status
fi
exec \"$@\"
")
file(CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
step("The configure with a compiler launcher" "${clone}" "${CMAKE_COMMAND}" -B build-launcher
     "-DCMAKE_CXX_COMPILER_LAUNCHER=${launcher}")
file(TOUCH "${top}/edit-once")
run("${clone}" "${CMAKE_COMMAND}" --build build-launcher)
string(REGEX REPLACE "[ \n]+" " " said "${output}")
if(status EQUAL 0 OR NOT said MATCHES "main.cpp was written while it was compiled")
  string(APPEND wrong "\ncompile: the build did not fail as it should "
                      "(status ${status}):\n${output}")
endif()
run("${clone}/build-launcher" "${cpack}" -G DEB)
expect_package("compile, then cpack, which builds again")

# A configure input edited and configured, then put back with its old
# bytes and time stamp, which make takes for no reason to configure again.
save(CMakeLists.txt)
file(APPEND "${clone}/CMakeLists.txt" "# An edit.\n")
step("The configure with the edited CMakeLists.txt" "${clone}" "${CMAKE_COMMAND}" build)
put_back(CMakeLists.txt)
run("${build}" "${cpack}" -G DEB)
expect_refusal(configured "differ from commit [0-9a-f]+: CMakeLists.txt, as the configure read it")
step("The configure" "${clone}" "${CMAKE_COMMAND}" build)
run("${build}" "${cpack}" -G DEB)
expect_package("configured, then configured again")
file(GLOB packages "${build}/*.deb")
file(REMOVE ${packages})

# No git to be found, as where it is not installed: cpack cannot tell which
# commit the checkout holds.
file(WRITE "${top}/no-git.cmake" "include(\"${build}/CPackConfig.cmake\")
set(CMAKE_FIND_USE_CMAKE_SYSTEM_PATH FALSE)
set(CMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH FALSE)\n")
run("${build}" "${cpack}" -G DEB --config "${top}/no-git.cmake")
expect_refusal(no-git "git was not found .* sudo apt-get install git")

# A configure input newer than the build: the build cpack runs configures
# again.
file(TOUCH "${clone}/CMakeLists.txt")
run("${build}" "${cpack}" -G DEB)
expect_refusal(reconfigure "The build was configured again as cpack began")
run("${build}" "${cpack}" -G DEB)
expect_package("reconfigure, then cpack again")
file(GLOB packages "${build}/*.deb")
file(REMOVE ${packages})

run("${clone}" "${CMAKE_COMMAND}" --build build --target package_source)
expect_refusal(source "cpack makes no source package of poll")

# The ZIP's readme edited and built, then put back with its old bytes and
# time stamp.
set(readme packaging/README-windows.txt)
save(${readme})
file(APPEND "${clone}/${readme}" "A line put back before cpack ran.\n")
step("The Windows build with the edited readme" "${clone}" "${CMAKE_COMMAND}" --build
     build-windows)
put_back(${readme})
run("${windows}" "${cpack}")
expect_package(undone)
file(GLOB zip "${windows}/*.zip")
if(zip)
  file(ARCHIVE_EXTRACT INPUT "${zip}" DESTINATION "${top}/unpacked")
  file(GLOB_RECURSE texts "${top}/unpacked/*/README.txt")
  # The commit's readme, as the ZIP names itself and its version.
  get_filename_component(name "${zip}" NAME)
  string(REGEX REPLACE "\\.zip$" "" name "${name}")
  poll_read_changelog("${clone}/packaging/changelog")
  file(READ "${clone}/${readme}" expected)
  string(REPLACE "@PROJECT_VERSION@" "${POLL_VERSION}" expected "${expected}")
  string(REPLACE "@POLL_ZIP_NAME@" "${name}" expected "${expected}")
  string(REPLACE "\n" "\r\n" expected "${expected}")
  string(HEX "${expected}" expected)
  # Read as bytes: CMake's file(READ) can read a CR LF as LF.
  set(packed "")
  if(texts)
    file(READ "${texts}" packed HEX)
  endif()
  if(NOT packed STREQUAL expected)
    string(APPEND wrong "\nundone: the ZIP's README.txt is not the commit's.")
  endif()
endif()

file(REMOVE_RECURSE "${top}")
if(NOT wrong STREQUAL "")
  message(FATAL_ERROR "cpack's guards failed:${wrong}")
endif()
message(STATUS "cpack refused each change that would put into a package what the commit "
               "does not hold, and packaged the commit.")
