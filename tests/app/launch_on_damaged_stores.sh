#!/bin/sh
# Launches the application on sandboxes whose library file is damaged (garbage, text, truncated, a
# folder, an empty file beside page images, an index that no longer lists its table's rows), on one whose
# file lacks the records of page files beside it, and on one whose Documents folder holds legacy folders:
# each launch must show its alert (or, for the legacy folders, migrate) and end with status 0 on SIGTERM,
# keeping a copy of a damaged file and deleting no record or page file.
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

# Two documents of two pages each, with their page files, in a copy of the real library.
library_with_pages() {
    home="$1"
    mkdir -p "$home/Documents"
    cp "$db" "$home/Documents/localdb4.sqlite"
    [ -e "$db-wal" ] && cp "$db-wal" "$home/Documents/localdb4.sqlite-wal"
    sql="PRAGMA wal_checkpoint(TRUNCATE);"
    for d in 1 2; do
        sql="$sql INSERT INTO Document (_pk, _version, documentUUID, categoryUUID, stateIsReady)
             VALUES (9000$d, 1, 'D0000000-0000-4000-8000-00000000000$d', 'doc', 1);"
        for p in 1 2; do
            uuid="P0000000-0000-4000-8000-0000000000$d$p"
            sql="$sql INSERT INTO Page (_pk, _version, pageUUID, document, pageNumber, stateIsReady)
                 VALUES (9100$d$p, 1, '$uuid', 9000$d, $((p - 1)), 1);"
            printf 'jpg' >"$home/Documents/${uuid}_processed.jpg"
        done
    done
    sqlite3 "$home/Documents/localdb4.sqlite" "$sql" >/dev/null || { echo "$home: no records made"; failed=1; }
}

# Rewrites the index's first page as a sound leaf that lists nothing, as a torn write can leave it.
empty_index() {
    file="$1" index="$2"
    root=$(sqlite3 "$file" "SELECT rootpage FROM sqlite_master WHERE name = '$index'")
    size=$(sqlite3 "$file" "PRAGMA page_size")
    dd if=/dev/zero of="$file" bs="$size" seek=$((root - 1)) count=1 conv=notrunc 2>/dev/null
    printf "\\012\\000\\000\\000\\000\\$(printf %03o $((size / 256 % 256)))\\$(printf %03o $((size % 256)))" |
        dd of="$file" bs=1 seek=$(((root - 1) * size)) conv=notrunc 2>/dev/null
    [ "$(sqlite3 "$file" "PRAGMA quick_check")" = ok ] || { echo "$index: the page does not parse"; failed=1; }
}

for index in Page_document Document_documentUUID; do
    home="$work/$index"
    library_with_pages "$home"
    target="$home/Documents/localdb4.sqlite"
    empty_index "$target" "$index"
    launch "$home" "Alert: The library could not be opened"
    ls "$home/Documents" | grep -q '^localdb4\.sqlite\.damaged-' || { echo "$index: no copy kept"; failed=1; }
    [ "$(sqlite3 "$target" "SELECT count(*) FROM Page NOT INDEXED")" = 4 ] || { echo "$index: pages lost"; failed=1; }
    [ "$(ls "$home/Documents" | grep -c '_processed\.jpg$')" = 4 ] || { echo "$index: page files lost"; failed=1; }
    grep -q "Removing orphaned" "$home/log" && { echo "$index: records removed"; failed=1; }
done

# A library file brought back without the journal that held its last commits: it opens, and the page
# files of the documents it lost are kept and told of.
home="$work/lost-journal"
library_with_pages "$home"
for p in 1 2 3; do
    printf 'jpg' >"$home/Documents/L0000000-0000-4000-8000-00000000000${p}_processed.jpg"
done
launch "$home" "Alert: Some pages are not in the library The files of 3 pages"
[ "$(ls "$home/Documents" | grep -c '_processed\.jpg$')" = 7 ] || { echo "lost journal: page files lost"; failed=1; }
ls "$home/Documents" | grep -q '^localdb4\.sqlite\.damaged-' && { echo "lost journal: taken for damage"; failed=1; }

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
