#!/bin/sh
# Fails when a folder includes a header of a folder above it. The folders, lowest first; a folder may
# include its own headers and those of every folder before it.
set -eu
cd "$1"
order="platform/foundation platform/data platform/graphics platform/gl platform/ui platform/media
       platform/net platform/services core storage imaging ui/forms pdf export ocr capture scanner
       applist library app"

folders=
for folder in $order; do
    [ -d "$folder" ] && folders="$folders $folder"
done
# One pass over every file: a shell loop per include line took minutes on a slow machine.
# shellcheck disable=SC2086
find $folders -name '*.h' -o -name '*.cpp' | xargs awk -v order="$order" '
    BEGIN { count = split(order, folders, /[[:space:]]+/) }
    # The rank of a path: the last (deepest) listed folder it is in, 0 when none.
    function rank(path,    n, found, f) {
        found = 0
        for (n = 1; n <= count; n++) {
            f = folders[n]
            if (f != "" && (path == f || index(path, f "/") == 1)) found = n
        }
        return found
    }
    FNR == 1 { own = rank(FILENAME) }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
        header = $0
        sub(/^[^"]*"/, "", header)
        sub(/".*/, "", header)
        folder = header
        if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
        if (rank(folder) > own) {
            print FILENAME " includes " header ", a folder above it"
            status = 1
        }
    }
    END { exit status }'
