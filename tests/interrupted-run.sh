#!/bin/sh
# A run that ends before its fixtures' stops, as when CTest is killed or
# Ctrl-C ends it, leaves no process running and no directory behind: a
# fixture's watchdog ends them once the process that ran the start is gone.
# Here that process is a shell that starts Wine's fixture, in WINE, and the
# display's, in DISPLAY, and then exits; PROGRAM is the Windows program that
# Wine's start runs, in the environment NAME=value... given after them, which
# names Wine's prefix and runtime directory in WINE. This shell's own
# environment names neither directory, so that it is not taken for one of
# the run's processes.
#   interrupted-run.sh FIXTURE PROGRAM WINE DISPLAY NAME=value...

set -u
fixture=$1
program=$2
wine=$3
display=$4
shift 4

# A failure takes the hold away too, so that the starts' shell ends.
fail() {
	rm -f "${held-}" "${held-}-started"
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
held=$wine-held
touch "$held" || fail "cannot make $held"
sh -c 'fixture=$0 wine=$1 program=$2 held=$3 display=$4 && shift 4 &&
		env "$@" "$fixture" start-wine "$wine" "$program" &&
		POLL_CONSOLE_RUN="$display" "$fixture" start-display && touch "$held-started" || exit 1
		while test -e "$held"; do sleep 0.1; done' \
	"$fixture" "$wine" "$program" "$held" "$display" "$@" &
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
