#!/bin/sh
# A run that Wine's loader failed to start is made once more, as the runner
# says (retryOnce), even where lines stand before the loader's: here an
# emulator fails the first run as the loader did under `wine start`, and
# then starts the program. The row must pass, and say that it was started
# again.
#   retried-start.sh POLL_TEST

set -u
poll_test=$1

fail() {
	echo "retried-start.sh: $*" >&2
	exit 1
}

scratch=$(mktemp -d) || fail "mktemp -d failed"
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/emulator" <<'EMULATOR'
#!/bin/sh
if mkdir "${0%/*}/failed" 2>/dev/null; then
	printf '%s\n' "it looks like wine32 is missing, you should install it." \
		"err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2
	exit 1
fi
exec "$@"
EMULATOR
chmod +x "$scratch/emulator" || fail "chmod failed"

output=$(POLL_TEST_EMULATOR="$scratch/emulator" timeout 60 "$poll_test" \
	--gtest_filter=Poll/Answers.AreCountedIntoTheReport/SharesAreTruncated 2>&1)
status=$?
test -d "$scratch/failed" || fail "the emulator was never run:
$output"
test "$status" -eq 0 || fail "the row failed (status $status):
$output"
case $output in
*"so it is started once more"*) ;;
*) fail "the row passed, but did not say that it started the program again:
$output" ;;
esac
