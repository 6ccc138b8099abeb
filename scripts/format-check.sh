#!/usr/bin/env bash
# format-check.sh: fails when a C++ source file differs from the repository's .clang-format
# style, and names each such file. Run from anywhere; reads the tree, changes nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bad=0
while IFS= read -r -d '' file; do
    if ! clang-format --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "not formatted: $file (clang-format -i $file)" >&2
        bad=$((bad + 1))
    fi
done < <(find app textinput config dsp acquisition postview report graphview datafile collection \
    widgets cli tests bench \
    \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "$bad" -ne 0 ]; then
    echo "format check: $bad files differ from .clang-format" >&2
    exit 1
fi
echo "format check: every C++ file follows .clang-format"
