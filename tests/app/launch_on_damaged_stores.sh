#!/bin/sh
# Launches the application on sandboxes whose library file is damaged (garbage, text, truncated, a
# folder, an empty file beside page images) and on one whose Documents folder holds legacy folders: each
# launch must show its alert (or, for the legacy folders, migrate) and end with status 0 on SIGTERM,
# keeping a copy of a damaged file.
set -u
# In a sanitizer build, LeakSanitizer's check at exit can deadlock against threads that are stopping (a
# fault of its runtime); these whole-program runs skip it, and the unit tests keep it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
app="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# Runs the application in the sandbox until the log has the line, then stops it; fails unless the line
# came and the status is 0.
launch() {
    home="$1" expected="$2"
    FOLIVAN_HOME="$home" "$app" >"$home/log" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
        grep -q "$expected" "$home/log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    if ! grep -q "$expected" "$home/log"; then
        echo "$home: no line \"$expected\""; cat "$home/log"; failed=1
    fi
    [ "$status" -eq 0 ] || { echo "$home: exit status $status"; failed=1; }
}

# A real library to damage, made by a first launch.
mkdir -p "$work/made"
launch "$work/made" "Checking old Folivan documents for migration"
db="$work/made/Documents/localdb4.sqlite"
[ -s "$db" ] || { echo "no library made"; exit 1; }

for case in garbage text truncated folder empty; do
    home="$work/$case"
    mkdir -p "$home/Documents"
    target="$home/Documents/localdb4.sqlite"
    case "$case" in
        garbage) head -c 20000 /dev/urandom >"$target" ;;
        text) printf 'Shopping list\nmilk\nbread\n' >"$target" ;;
        truncated) head -c 4096 "$db" >"$target" ;;
        folder) mkdir -p "$target/inside" ;;
        empty) : >"$target"; printf 'jpg' >"$home/Documents/0D5C3A1E-0000-4000-8000-000000000000_processed.jpg" ;;
    esac
    launch "$home" "Alert: The library could not be opened"
    ls "$home/Documents" | grep -q '^localdb4\.sqlite\.damaged-' || { echo "$case: no copy kept"; failed=1; }
done

home="$work/legacy"
mkdir -p "$home/Documents/doc1"
cat >"$home/Documents/doc1/pages.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>pages</key><integer>1</integer>
<key>title</key><string>Old</string>
<key>1</key><dict><key>imagePath</key><string>a.jpg</string></dict>
</dict></plist>
PLIST
printf 'jpg' >"$home/Documents/doc1/a.jpg"
launch "$home" "MANAGED OBJECT CONTEXT COMMIT"
[ ! -e "$home/Documents/doc1" ] || { echo "legacy folder not migrated"; failed=1; }

exit $failed
