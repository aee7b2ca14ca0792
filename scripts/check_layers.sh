#!/usr/bin/env bash
# Fails when a subsystem folder includes a folder above it.  The folders
# depend one way; from the bottom, each may include its own headers and
# those of the folders before it, never those after it:
LAYERS="base buffer calc search files journal windows display keyboard editing help commands driver"
# Every quoted include "folder/..." of every source and header is checked;
# a folder that is not a layer cannot be included at all.
set -uo pipefail
cd "$(dirname "$0")/.."

rank_of() {
    local i=0 layer
    for layer in $LAYERS; do
        [ "$layer" = "$1" ] && { echo "$i"; return; }
        i=$((i + 1))
    done
    echo -1
}

faults=0
for folder in $LAYERS; do
    [ -d "$folder" ] || continue
    own=$(rank_of "$folder")
    for file in "$folder"/*.cpp "$folder"/*.h; do
        [ -e "$file" ] || continue
        while IFS= read -r line; do
            number=${line%%:*}
            target=$(printf '%s\n' "$line" | sed 's/^[0-9]*:[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*/\1/')
            rank=$(rank_of "$target")
            if [ "$rank" -lt 0 ] || [ "$rank" -gt "$own" ]; then
                echo "$file:$number: $folder includes $target/, which is not below it"
                faults=$((faults + 1))
            fi
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]*/' "$file")
    done
done
if [ "$faults" -gt 0 ]; then
    echo "layering: $faults include(s) against the order: $LAYERS"
    exit 1
fi
echo "layering: every folder includes only itself and the folders below it"
