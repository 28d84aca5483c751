#!/bin/sh
# The sanitizer run's judgement of its logs (the first argument) on those of a program built with
# AddressSanitizer (the second): a clean exit and output that is no report pass; a leak report and a leak
# check that could not run at exit fail, each named.
set -u
judge="$1"
program="$2"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
failures=0
# The program's mode ("remark": a clean run, then a remark of the sanitizer's that is no report), the
# judgement's exit status, and a line its output holds (none: it says nothing).
check() {
    rm -rf "$folder/logs"
    mkdir "$folder/logs"
    mode=$1
    [ "$mode" = remark ] && mode=clean
    ASAN_OPTIONS="log_path=$folder/logs/asan" "$program" "$mode" >/dev/null 2>&1
    [ "$1" = remark ] && echo "==1==WARNING: a remark that is no report" >"$folder/logs/asan.1"
    "$judge" "$folder/logs" >"$folder/out" 2>&1
    status=$?
    if [ -n "$3" ]; then grep -q "$3" "$folder/out"; else [ ! -s "$folder/out" ]; fi
    said=$?
    if [ "$status" -ne "$2" ] || [ "$said" -ne 0 ]; then
        echo "$1: the judgement ended with $status (wanted $2) and said:"
        cat "$folder/out"
        failures=$((failures + 1))
    fi
}
check clean 0 ''
check remark 0 'Sanitizer output that holds no report'
check leak 1 'Sanitizer reports'
check denied 1 "Sanitizer fatal errors, the sanitizer's own"
[ "$failures" -eq 0 ]
