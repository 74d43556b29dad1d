#!/bin/sh
# The console window's tests fail on a display that is no longer their
# run's own. The display's fixture starts Xvfb in DIRECTORY; that Xvfb is
# killed, and another one, which takes every client, serves the same display
# number; console_test must then fail before its first test, saying that
# the display is no longer the run's own: its Xvfb has ended, or the socket
# is another's. The tests' own waits see the loss too, but say it in other
# words. The environment names the directory, and Wine's, as for the
# window's tests.
#   display-replaced.sh FIXTURE CONSOLE_TEST

set -u
fixture=$1
console_test=$2

fail() {
	echo "display-replaced.sh: $*" >&2
	exit 1
}

"$fixture" start-display || fail "the display's fixture failed"
impostor=
trap 'test -z "$impostor" || kill "$impostor"; "$fixture" stop-display' EXIT
number=$(cat "$POLL_CONSOLE_RUN/display")
xvfb=$(cat "$POLL_CONSOLE_RUN/xvfb.pid")

kill -KILL "$xvfb"
socket=/tmp/.X11-unix/X$number
tries=0
until test -S "$socket" && DISPLAY=:$number timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1; do
	# Killed, the run's Xvfb leaves its socket and lock; the new one
	# takes them over once that Xvfb has gone.
	if test -z "$impostor" || ! kill -0 "$impostor" 2>/dev/null; then
		Xvfb ":$number" -nolisten tcp -noreset >/dev/null 2>&1 &
		impostor=$!
	fi
	tries=$((tries + 1))
	test "$tries" -le 100 || fail "no other X server took the display :$number"
	sleep 0.1
done

output=$(timeout 60 "$console_test" 2>&1)
status=$?
test "$status" -ne 0 || fail "console_test passed on a display not its own:
$output"
# CTest counts a test whose output has GoogleTest's skip mark as skipped,
# whatever its exit status, and a skip is no failure.
case $output in
*"[  SKIPPED ]"*) fail "console_test skipped its tests on a display not its own:
$output" ;;
esac
case $output in
*"console_test: the run's Xvfb (process $xvfb) "*) ;;
*) fail "console_test failed, but not for the display's loss:
$output" ;;
esac
