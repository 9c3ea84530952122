#!/usr/bin/env bash
# Keeps the layers of every folder under src/:
# - no core file (outside a ui/ folder) includes a window file or a widget header;
# - the core folders never include each other in a cycle;
# - the windows of one area reach another area's windows only through its entry header (a name ending in
#   Entry.h), and an entry header declares free functions only: it defines no class and includes no window
#   header itself;
# - the ui folders never include each other in a cycle.
# common/ui is shared by every area and may be included anywhere in a ui folder; formats/ is core only (no ui folder).
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
core_edges=$(mktemp)
ui_edges=$(mktemp)
trap 'rm -f "$core_edges" "$ui_edges"' EXIT
while IFS= read -r file; do
    area=${file#src/}
    area=${area%%/*}
    in_ui=0
    [[ $file == */ui/* ]] && in_ui=1
    if [[ $in_ui == 0 ]] && grep -qE '#include <Q(Widget|Dialog|MainWindow|Abstract[A-Za-z]*View|[A-Za-z]*Edit|Label|PushButton|ComboBox)>' "$file"; then
        echo "$file: a core file includes a widget header"
        fail=1
    fi
    while IFS= read -r inc; do
        target=${inc%%/*}
        if [[ $inc == */ui/* ]]; then
            if [[ $in_ui == 0 ]]; then
                echo "$file: a core file includes the window file $inc"
                fail=1
                continue
            fi
            [[ $target == "$area" || $target == common ]] && continue
            echo "$area $target" >>"$ui_edges"
            if [[ $(basename "$inc") != *Entry.h ]]; then
                echo "$file: reaches into $inc instead of through the entry header of $target"
                fail=1
            fi
        elif [[ $in_ui == 0 && $target != "$area" ]]; then
            echo "$area $target" >>"$core_edges"
        fi
    done < <(grep -oE '#include "[a-z]+/([a-z]+/)?[A-Za-z]+\.h"' "$file" | sed -E 's/#include "(.*)"/\1/' || true)
    if [[ $(basename "$file") == *Entry.h ]] && grep -qE '#include "[a-z]+/ui/' "$file"; then
        echo "$file: an entry header includes a window header; declare the opening function instead"
        fail=1
    fi
    if [[ $(basename "$file") == *Entry.h ]] && grep -qE '^(class|struct) [A-Za-z_]+ *[:{]' "$file"; then
        echo "$file: an entry header defines a class; declare free functions only"
        fail=1
    fi
done < <(find src \( -name '*.h' -o -name '*.cpp' \) | sort)
# The file formats are read and written without windows: the windows that use them live in their areas.
if [[ -d src/formats/ui ]]; then
    echo "src/formats/ui: the file formats have no windows of their own"
    fail=1
fi
if ! tsort "$core_edges" >/dev/null 2>&1; then
    echo "the core folders include each other in a cycle:"
    sort -u "$core_edges"
    fail=1
fi
if ! tsort "$ui_edges" >/dev/null 2>&1; then
    echo "the ui folders include each other in a cycle:"
    sort -u "$ui_edges"
    fail=1
fi
exit $fail
