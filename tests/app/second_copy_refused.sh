#!/bin/sh
# One copy of the program to a data folder: a second start on a folder in use ends at once with a line
# saying so and leaves the first running; once the first has been killed with SIGKILL, a start is not
# refused. Headless, each copy starting itself again under OMP_THREAD_LIMIT as it does by default.
set -u
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset OMP_THREAD_LIMIT
app="$1"
home=$(mktemp -d)
first=
fail() {
    for log in "$home"/*.log; do echo "== $log"; cat "$log"; done
    [ -n "$first" ] && kill -KILL "$first" 2>/dev/null
    rm -rf "$home"
    echo "$1"
    exit 1
}
# Waits until the log shows the library opened and its migration checked.
started() {
    for _ in $(seq 1 400); do
        grep -q "Checking old Folivan documents for migration" "$1" && return 0
        sleep 0.05
    done
    return 1
}

FOLIVAN_HEADLESS=1 FOLIVAN_HOME="$home" "$app" 2>"$home/first.log" &
first=$!
started "$home/first.log" || fail "the first copy did not start"

FOLIVAN_HEADLESS=1 FOLIVAN_HOME="$home" timeout 20 "$app" >"$home/second.log" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "the second copy ended with status $status"
[ "$(wc -l <"$home/second.log")" -eq 1 ] || fail "the second copy said more than one line"
grep -q "^The data folder $home is in use by another copy of Folivan.$" "$home/second.log" ||
    fail "the second copy did not say that the folder is in use"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
grep -q "Checking old Folivan documents" "$home/second.log" && fail "the second copy opened the library"

kill -KILL "$first"
wait "$first"
first=
FOLIVAN_HEADLESS=1 FOLIVAN_HOME="$home" "$app" 2>"$home/third.log" &
first=$!
started "$home/third.log" || fail "a start after the first copy was killed did not get going"
kill -TERM "$first"
wait "$first"
status=$?
first=
[ "$status" -eq 0 ] || fail "the start after the kill ended with status $status"
rm -rf "$home"
