#!/bin/sh
# Starts the application in a fresh sandbox, sends it SIGTERM once it has logged its start-up, and expects
# a clean exit. Headless: no window even on a desktop. It is terminated at several moments of its start-up
# and on one processor, where the work still running on other threads when it ends (the page processor's
# first look at a store that has just become ready) is most likely to meet the exit. A second argument
# names the start-up line the moments count from (by default the first one).
set -u
# In a sanitizer build, LeakSanitizer's check at exit can deadlock against threads that are stopping (a
# fault of its runtime); these whole-program runs skip it, and the unit tests keep it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
app="$1"
line="${2:-diagnostics client time}"
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
for delay in 0 0 0 0 0 0 0 0 0 0 0 0 0.01 0.02 0.05 0.1; do
    home=$(mktemp -d)
    FOLIVAN_HEADLESS=1 FOLIVAN_HOME="$home" taskset -c "$cpu" "$app" 2>"$home/log" &
    pid=$!
    for _ in $(seq 1 100); do
        grep -q "$line" "$home/log" && break
        sleep 0.05
    done
    sleep "$delay"
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    grep -q "hw.machine string = " "$home/log" || { cat "$home/log"; rm -rf "$home"; echo "no start-up lines"; exit 1; }
    [ "$status" -eq 0 ] || { cat "$home/log"; rm -rf "$home"; echo "exit status $status (terminated $delay s after \"$line\")"; exit 1; }
    rm -rf "$home"
done
