#!/bin/sh
# A run that ends before its fixtures' stops, as when CTest is killed or
# Ctrl-C ends it, leaves no process running and no directory behind: a
# fixture's watchdog ends them once the process that ran the start is gone.
# Here that process is a shell that starts Wine's fixture, in DIRECTORY-wine,
# and the display's, in DIRECTORY-display, and then exits; PROGRAM is the
# Windows program that Wine's start runs.
#   interrupted-run.sh FIXTURE PROGRAM DIRECTORY

set -u
fixture=$1
program=$2
wine=$3-wine
display=$3-display

fail() {
	echo "interrupted-run.sh: $*" >&2
	exit 1
}

# The processes whose environment names `$1`, this shell's own apart.
processes_of() {
	for environ in /proc/[0-9]*/environ; do
		test "$environ" = "/proc/$$/environ" && continue
		if tr '\0' '\n' 2>/dev/null <"$environ" | grep -q -e "=$1\$" -e "=$1/"; then
			echo "${environ%/environ}"
		fi
	done
}

# The starts run from a shell of their own, which holds until `held` is
# gone, and then ends, as a killed CTest does, without running the stops.
held=$3-held
touch "$held" || fail "cannot make $held"
sh -c 'WINEPREFIX="$1/prefix" XDG_RUNTIME_DIR="$1/runtime" "$0" start-wine "$1" "$2" &&
		POLL_CONSOLE_RUN="$4" "$0" start-display && touch "$3-started"
		while test -e "$3"; do sleep 0.1; done' \
	"$fixture" "$wine" "$program" "$held" "$display" &
starts=$!
tries=0
until test -e "$held-started"; do
	kill -0 "$starts" 2>/dev/null || fail "a fixture's start failed"
	tries=$((tries + 1))
	test "$tries" -le 1700 || fail "the starts did not end within 170 s"
	sleep 0.1
done
rm -f "$held-started"
for process in $(processes_of "$wine"); do
	case $(cat "$process/comm") in wineserver*) server=$process ;; esac
done
test -n "${server-}" || fail "Wine's fixture left no Wine server"
kill -0 "$(cat "$display/xvfb.pid")" || fail "the display's fixture left no Xvfb"
rm -f "$held"
wait "$starts"

tries=0
while test -e "$wine" || test -e "$display" ||
	test -n "$(processes_of "$wine")$(processes_of "$display")"; do
	tries=$((tries + 1))
	test "$tries" -le 300 || fail "still there 30 s after the run ended: $(ls -d "$wine" "$display" 2>/dev/null) $(processes_of "$wine") $(processes_of "$display")"
	sleep 0.1
done
