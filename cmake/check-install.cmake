# Installs the program built here and takes it away again, in one of these
# cases, each install under umask 077, as sudo and su - keep it:
#   nested_prefix        a new prefix, nested in directories that do not exist yet,
#                        the notes' own mode kept
#   non_ascii_prefix     prefixes with letters beyond ASCII (in UTF-8 and in
#                        Latin-1) and a space, beside an ASCII one
#   special_prefix       prefixes with a semicolon, CMake's list separator,
#                        and with "[", "]", "*" and "?", a pattern's letters,
#                        beside an ASCII one, a directory that the install
#                        made holding a file of another's
#   symlinked_prefix     through a symbolic link, taken away by the real path,
#                        and the other way round
#   destdir              a live install and three staged ones of the same prefix,
#                        DESTDIR relative, with a trailing slash and from ~,
#                        and a relative prefix staged
#   destdir_root         DESTDIR=/, into prefixes in a directory of mode 700
#                        and in a sticky one, as in /root and /tmp
#   new_build_directory  the notes lost, as when the build directory is made again
# It checks that the install changed no directory that was there, that every
# user can use what it made, and that the uninstall left nothing of it.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DCASE=... -P check-install.cmake
#
# Where unshare(1) and chroot(8) can make a sandbox, the case runs in one: a
# private mount namespace, chrooted into a tmpfs that holds only what the
# install needs, so that even a faulty install changes nothing of this
# machine's but what is bound writable there: the build directory, /dev and
# /proc. Elsewhere destdir_root is skipped, and the others run in a new
# directory in BUILD_DIR; each says why.

if(NOT INSIDE)
  execute_process(COMMAND mktemp -d "${BUILD_DIR}/install-check.XXXXXX" RESULT_VARIABLE status
                  OUTPUT_VARIABLE top ERROR_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mktemp -d failed:\n${output}")
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(unshare unshare --mount)
  if(NOT uid STREQUAL "0")
    list(APPEND unshare --map-root-user)
  endif()
  # The sandbox's root: the links in / (such as bin -> usr/bin), and bound
  # to their own paths the system's programs, the sources and CMake's own
  # files read-only, and the build directory.
  set(binds ro /usr ro /etc rw /dev rw /proc ro "${SOURCE_DIR}" rw "${BUILD_DIR}")
  foreach(path IN ITEMS "${CMAKE_COMMAND}" "${CMAKE_ROOT}")
    if(NOT path MATCHES "^/usr/")
      get_filename_component(path "${path}" DIRECTORY)
      list(APPEND binds ro "${path}")
    endif()
  endforeach()
  set(sandbox [[
set -eu
root=$1
shift
mount -t tmpfs -o mode=0711 poll-install-check "$root"
for entry in /*
do
	if [ -L "$entry" ]
	then
		cp -P "$entry" "$root$entry"
	fi
done
while [ "$1" != -- ]
do
	# A path through one of the links of / is bound where the link leads,
	# which the link copied reaches in the sandbox too. Made through that
	# copy, an absolute link, it would be this machine's directory.
	path=$2
	first=${path#/}
	first=/${first%%/*}
	if [ -L "$first" ]
	then
		path=$(readlink -f -- "$first")${path#"$first"}
	fi
	mkdir -p "$root$path"
	mount --rbind "$path" "$root$path"
	if [ "$1" = ro ]
	then
		mount -o remount,bind,ro "$root$path"
	fi
	shift 2
done
shift
PATH=$PATH:/usr/sbin:/sbin
exec chroot "$root" "$@"
]])
  # The script holds no ";", which would split it in CMake's list.
  set(sandbox ${unshare} sh -c "${sandbox}" sandbox "${top}" ${binds} --)
  # In the sandbox the case works in a new directory in its /, and
  # destdir_root makes another beside it. Neither may be, or hold, what the
  # sandbox's / has from this machine, such as the sources of a clone in
  # /check/src. That all starts with a name in this machine's /, so names
  # that it lacks will do.
  set(inside_top /check)
  set(number 1)
  while(EXISTS "${inside_top}" OR IS_SYMLINK "${inside_top}" OR EXISTS "${inside_top}-new"
        OR IS_SYMLINK "${inside_top}-new")
    math(EXPR number "${number} + 1")
    set(inside_top "/check-${number}")
  endwhile()
  # The sandbox is made first with nothing to do but start CMake in the
  # build directory. Where that fails, the case runs without it.
  set(probe ${sandbox} "${CMAKE_COMMAND}" -E chdir "${BUILD_DIR}" "${CMAKE_COMMAND}" -E true)
  execute_process(COMMAND ${probe} RESULT_VARIABLE status OUTPUT_VARIABLE why ERROR_VARIABLE why)
  if(status EQUAL 0)
    execute_process(
      COMMAND ${sandbox} "${CMAKE_COMMAND}" -E chdir "${BUILD_DIR}" "${CMAKE_COMMAND}" -DINSIDE=ON
              "-DTOP=${inside_top}" "-DBUILD_DIR=${BUILD_DIR}" "-DSOURCE_DIR=${SOURCE_DIR}"
              "-DCASE=${CASE}" -P "${CMAKE_CURRENT_LIST_FILE}"
      RESULT_VARIABLE status)
    file(REMOVE_RECURSE "${top}")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The case ${CASE} failed in its sandbox (status ${status}).")
    endif()
    return()
  endif()
  string(STRIP "${why}" why)
  if(why MATCHES "propagation")
    string(APPEND why " (in a chroot, whose / is no mount point, unshare cannot keep its "
           "mounts from this machine's)")
  endif()
  if(CASE STREQUAL "destdir_root")
    file(REMOVE_RECURSE "${top}")
    message("Skipped: DESTDIR=/ is tried only in a sandbox, and none can be made here: ${why}")
    return()
  endif()
  message("No sandbox can be made here, so the case runs in ${top}: ${why}")
else()
  set(top "${TOP}")
  file(MAKE_DIRECTORY "${top}")
endif()

include("${BUILD_DIR}/installed.cmake")

# The check's installs are noted in the build's notes; it puts them back
# as it found them at its end, after a failure too.
set(saved_notes "${poll_notes}.check")
file(TOUCH "${poll_notes}")
file(COPY_FILE "${poll_notes}" "${saved_notes}")
function(finish)
  if(NOT INSIDE)
    file(REMOVE_RECURSE "${top}")
  endif()
  file(RENAME "${saved_notes}" "${poll_notes}")
endfunction()

function(fail message)
  finish()
  message(FATAL_ERROR "${message}")
endfunction()

# Runs COMMAND... in the check's directory, with DESTDIR as given, or
# unset for "-", and the check's directory as HOME. Without
# EXPECT_FAILURE, it must succeed.
function(run what destdir)
  cmake_parse_arguments(PARSE_ARGV 2 run "EXPECT_FAILURE" "" "")
  if(destdir STREQUAL "-")
    set(environment --unset=DESTDIR)
  else()
    set(environment "DESTDIR=${destdir}")
  endif()
  list(APPEND environment "HOME=${top}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} ${run_UNPARSED_ARGUMENTS}
                  WORKING_DIRECTORY "${top}" RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(run_EXPECT_FAILURE AND status EQUAL 0)
    fail("${what} succeeded, and should have failed:\n${output}")
  elseif(NOT run_EXPECT_FAILURE AND NOT status EQUAL 0)
    fail("${what} failed:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

function(install_into prefix destdir)
  run("The install into ${destdir}:${prefix}" "${destdir}" sh -c
      "umask 077 && exec \"$0\" --install \"$1\" --prefix \"$2\"" "${CMAKE_COMMAND}" "${BUILD_DIR}"
      "${prefix}")
endfunction()

function(uninstall_from prefix destdir)
  run("The uninstall of ${destdir}:${prefix}" "${destdir}" "${CMAKE_COMMAND}" "-DPREFIX=${prefix}"
      -P "${BUILD_DIR}/uninstall.cmake" ${ARGN})
  set(output "${output}" PARENT_SCOPE)
endfunction()

# Every file of the install is under ROOT, and the program there runs.
function(expect_installed root)
  foreach(file IN LISTS poll_installed)
    if(NOT EXISTS "${root}/${file}")
      fail("${root}/${file} is not there.")
    endif()
  endforeach()
  run("The installed poll" - sh -c "printf '2 0\\n' | \"$0\" >/dev/null" "${root}/bin/poll")
endfunction()

function(expect_gone root)
  foreach(file IN LISTS poll_installed)
    if(EXISTS "${root}/${file}")
      fail("${root}/${file} is still there.")
    endif()
  endforeach()
endfunction()

# The type, mode and path of each entry in the check's directory and of
# each directory above it.
function(snapshot result)
  set(above)
  set(directory "${top}")
  while(NOT directory STREQUAL "/")
    get_filename_component(directory "${directory}" DIRECTORY)
    list(APPEND above "${directory}")
  endwhile()
  run("Listing the check's directory" - find ${above} -maxdepth 0 -printf "%y %m %p\\n")
  set(lines "${output}")
  run("Listing the check's directory" - find "${top}" -printf "%y %m %p\\n")
  string(APPEND lines "${output}")
  string(STRIP "${lines}" lines)
  # A semicolon in a name would split its line in the list.
  string(REPLACE ";" "<semicolon>" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  list(SORT lines)
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# What was there before is there still, as it was, and what the install
# added every user can use: directories of mode 755, files of 644 and the
# program of 755.
function(expect_kept before)
  snapshot(now)
  set(changed "${before}")
  list(REMOVE_ITEM changed ${now})
  if(changed)
    list(JOIN changed "\n" changed)
    fail("The install changed or removed what was there before:\n${changed}")
  endif()
  set(added "${now}")
  list(REMOVE_ITEM added ${before})
  foreach(line IN LISTS added)
    if(NOT line MATCHES "^(d 755|f 644|f 755 .*/bin/poll$)")
      fail("Not for every user: ${line}")
    endif()
  endforeach()
endfunction()

function(expect_as_before before)
  snapshot(now)
  if(NOT now STREQUAL before)
    list(JOIN before "\n" before)
    list(JOIN now "\n" now)
    fail("The uninstall did not leave what was there before.\nBefore:\n${before}\nAfter:\n${now}")
  endif()
endfunction()

if(CASE STREQUAL "nested_prefix")
  set(prefix "${top}/new/nested/prefix")
  # The install and the uninstall write the notes anew, in the mode they had.
  run("chmod" - chmod 640 "${poll_notes}")
  snapshot(before)
  install_into("${prefix}" -)
  expect_kept("${before}")
  expect_installed("${prefix}")
  uninstall_from("${prefix}" -)
  expect_as_before("${before}")
  run("Reading the notes' mode" - stat -c %a "${poll_notes}")
  if(NOT output STREQUAL "640\n")
    fail("The notes are now of mode ${output}, not 640 as before.")
  endif()

elseif(CASE STREQUAL "non_ascii_prefix")
  string(ASCII 245 latin1)
  set(prefixes "${top}/Küsitlus õpe/.local" "${top}/home/tõnu/.local"
               "${top}/home/t${latin1}nu/.local" "${top}/ascii/.local")
  file(MAKE_DIRECTORY "${top}/home")
  snapshot(before)
  foreach(prefix IN LISTS prefixes)
    install_into("${prefix}" -)
  endforeach()
  expect_kept("${before}")
  # Each uninstall writes the notes again: those of the others must stay whole.
  list(REVERSE prefixes)
  set(left "${prefixes}")
  foreach(prefix IN LISTS prefixes)
    uninstall_from("${prefix}" -)
    expect_gone("${prefix}")
    list(REMOVE_ITEM left "${prefix}")
    foreach(other IN LISTS left)
      expect_installed("${other}")
    endforeach()
  endforeach()
  expect_as_before("${before}")

elseif(CASE STREQUAL "special_prefix")
  set(other "${top}/ascii/.local")
  snapshot(before)
  install_into("${other}" -)
  foreach(name IN ITEMS "a;b" "x[1]*?")
    set(prefix "${top}/${name}/.local")
    install_into("${prefix}" -)
    expect_kept("${before}")
    expect_installed("${prefix}")
    # The file of another's stays, and so do the directories that hold it.
    file(WRITE "${prefix}/share/man/other" "")
    uninstall_from("${prefix}" -)
    expect_gone("${prefix}")
    if(NOT EXISTS "${prefix}/share/man/other" OR EXISTS "${prefix}/bin")
      fail("The uninstall of ${prefix} did not take away all of its own, and only that.")
    endif()
    file(REMOVE "${prefix}/share/man/other")
    uninstall_from("${prefix}" -)
    expect_installed("${other}")
  endforeach()
  uninstall_from("${other}" -)
  expect_as_before("${before}")

elseif(CASE STREQUAL "symlinked_prefix")
  file(MAKE_DIRECTORY "${top}/real")
  file(CREATE_LINK real "${top}/link" SYMBOLIC)
  snapshot(before)
  install_into("${top}/link/one/prefix" -)
  install_into("${top}/real/two/prefix" -)
  expect_kept("${before}")
  expect_installed("${top}/real/one/prefix")
  expect_installed("${top}/link/two/prefix")
  uninstall_from("${top}/real/one/prefix" -)
  uninstall_from("${top}/link/two/prefix" -)
  expect_as_before("${before}")

elseif(CASE STREQUAL "destdir")
  set(prefix "${top}/live/prefix")
  set(stage "${top}/stage")
  file(MAKE_DIRECTORY "${stage}")
  snapshot(before)
  install_into("${prefix}" -)
  install_into("${prefix}" "${stage}")
  install_into("${prefix}" relative/)
  install_into("${prefix}" "~/home")
  # A relative prefix is taken from the working directory, then staged.
  install_into(relative/prefix "${stage}")
  expect_kept("${before}")
  expect_installed("${prefix}")
  expect_installed("${stage}${prefix}")
  expect_installed("${stage}${top}/relative/prefix")
  uninstall_from(relative/prefix "${stage}")
  expect_installed("${top}/relative${prefix}")
  expect_installed("${top}/home${prefix}")
  uninstall_from("${prefix}" "${stage}/")
  expect_gone("${stage}${prefix}")
  file(GLOB staged "${stage}/*")
  if(staged)
    fail("The uninstall from ${stage} left: ${staged}")
  endif()
  expect_installed("${prefix}")
  expect_installed("${top}/relative${prefix}")
  uninstall_from("${prefix}" relative)
  uninstall_from("${prefix}" "~/home")
  expect_installed("${prefix}")
  uninstall_from("${prefix}" -)
  expect_as_before("${before}")

elseif(CASE STREQUAL "destdir_root")
  # As /tmp, a sticky directory open to all, and in it one of mode 700,
  # and as /root, a directory of mode 700.
  set(prefixes "${top}/tmp/private/prefix" "${top}/root/.local")
  file(MAKE_DIRECTORY "${top}/tmp/private" "${top}/root")
  run("chmod" - chmod 1777 "${top}/tmp")
  run("chmod" - chmod 700 "${top}/tmp/private" "${top}/root")
  snapshot(before)
  foreach(prefix IN LISTS prefixes)
    install_into("${prefix}" /)
  endforeach()
  expect_kept("${before}")
  foreach(prefix IN LISTS prefixes)
    expect_installed("${prefix}")
    uninstall_from("${prefix}" /)
  endforeach()
  expect_as_before("${before}")
  # A prefix in a new directory in /, which only the sandbox's / can take:
  # with DESTDIR=/ and without, the install and the uninstall name it alike.
  if(INSIDE)
    set(prefix "${top}-new/prefix")
    install_into("${prefix}" /)
    uninstall_from("${prefix}" -)
    install_into("${prefix}" -)
    uninstall_from("${prefix}" //)
    if(EXISTS "${top}-new")
      fail("The uninstall left ${top}-new.")
    endif()
  endif()

elseif(CASE STREQUAL "new_build_directory")
  set(prefix "${top}/new/prefix")
  snapshot(before)
  install_into("${prefix}" -)
  # A new build directory has notes of its own, empty.
  file(READ "${poll_notes}" notes)
  file(WRITE "${poll_notes}" "")
  uninstall_from("${prefix}" - EXPECT_FAILURE)
  expect_gone("${prefix}")
  foreach(directory IN ITEMS "${top}/new" "${prefix}/bin" "${prefix}/share/man/et/man1")
    string(FIND "${output}" "  ${directory}\n" named)
    if(named EQUAL -1)
      fail("The uninstall does not name ${directory}, which it left:\n${output}")
    endif()
  endforeach()
  file(WRITE "${poll_notes}" "${notes}")
  uninstall_from("${prefix}" -)
  expect_as_before("${before}")

else()
  fail("No such case: ${CASE}")
endif()
finish()
