#!/usr/bin/env bash
# Keeps the layers: no core file includes a window file; the windows of one feature reach another feature's
# windows only through that feature's entry header (a name ending in Entry.h); the ui folders never include
# each other in a cycle.
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
    feature=${file#src/}
    feature=${feature%%/*}
    while IFS= read -r inc; do
        target=${inc%%/*}
        if [[ $file != */ui/* ]]; then
            echo "$file: a core file includes the window file $inc"
            fail=1
            continue
        fi
        [[ $target == "$feature" || $target == common ]] && continue
        echo "$feature $target" >>"$edges"
        if [[ $(basename "$inc") != *Entry.h ]]; then
            echo "$file: reaches into $inc instead of through the entry header of $target"
            fail=1
        fi
    done < <(grep -oE '#include "[a-z]+/ui/[A-Za-z]+\.h"' "$file" | sed -E 's/#include "(.*)"/\1/' || true)
done < <(find src \( -name '*.h' -o -name '*.cpp' \) | sort)
if ! tsort "$edges" >/dev/null 2>&1; then
    echo "the ui folders include each other in a cycle:"
    sort -u "$edges"
    fail=1
fi
exit $fail
