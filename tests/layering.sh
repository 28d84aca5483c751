#!/bin/sh
# Fails when a folder includes a header of a folder above it. The folders, lowest first; a folder may
# include its own headers and those of every folder before it.
set -eu
cd "$1"
order="platform/foundation platform/data platform/graphics platform/gl platform/ui platform/media
       platform/net platform/services core storage imaging ui/forms pdf export ocr capture scanner
       applist library app"

rank() {
    n=0
    for f in $order; do
        n=$((n + 1))
        case "$1" in "$f" | "$f"/*) found=$n ;; esac
    done
}

status=0
for folder in $order; do
    [ -d "$folder" ] || continue
    found=0; rank "$folder"; own=$found
    for file in $(find "$folder" -name '*.h' -o -name '*.cpp'); do
        for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            found=0; rank "$(dirname "$header")"
            if [ "$found" -gt "$own" ]; then
                echo "$file includes $header, a folder above it"
                status=1
            fi
        done
    done
done
exit $status
