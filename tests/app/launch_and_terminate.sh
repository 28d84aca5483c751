#!/bin/sh
# Starts the application in a fresh sandbox, sends it SIGTERM once it has logged its start-up, and expects
# a clean exit. Headless: no window even on a desktop.
set -u
# In a sanitizer build, LeakSanitizer's check at exit can deadlock against threads that are stopping (a
# fault of its runtime); these whole-program runs skip it, and the unit tests keep it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
app="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
FOLIVAN_HEADLESS=1 FOLIVAN_HOME="$home" "$app" 2>"$home/log" &
pid=$!
for _ in $(seq 1 100); do
    grep -q "diagnostics client time" "$home/log" && break
    sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
status=$?
cat "$home/log"
grep -q "hw.machine string = " "$home/log" || { echo "no start-up lines"; exit 1; }
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
