#!/usr/bin/env bash
# format-check.sh: fails when a C++ source file differs from the repository's .clang-format
# style, and names each such file. Run from anywhere; reads the tree, changes nothing.
# Every .cpp and .h file git tracks or would track is checked, whatever folder it is in. clang-format's releases
# format some constructs differently, so the check runs clang-format 14 (Debian 12's) and no
# other: clang-format-14 where it is installed under that name, else clang-format if it is 14.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
major()
{
    "$1" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p' | head -n 1
}
tool=
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null && [ "$(major "$candidate")" = 14 ]; then
        tool=$candidate
        break
    fi
done
if [ -z "$tool" ]; then
    found=$(command -v clang-format >/dev/null && clang-format --version | head -n 1 || echo none)
    echo "format check: needs clang-format 14 (found: $found); install clang-format-14" >&2
    exit 1
fi
bad=0
checked=0
while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    if ! "$tool" --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "not formatted: $file ($tool -i $file)" >&2
        bad=$((bad + 1))
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
if [ "$checked" -eq 0 ]; then
    echo "format check: no C++ files found (is this a git checkout?)" >&2
    exit 1
fi
# CMake files are not C++: run through clang-format, each "# comment" becomes a "#comment"
# directive and the calls that follow indent as a staircase. That mark fails the check too.
while IFS= read -r -d '' file; do
    if grep -qE '^[[:space:]]*#[^[:space:]#!]' "$file"; then
        echo "formatted as C++: $file (restore it from git; clang-format is for .cpp and .h)" >&2
        bad=$((bad + 1))
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*CMakeLists.txt' '*.cmake')
if [ "$bad" -ne 0 ]; then
    echo "format check: $bad of $checked files differ from .clang-format" >&2
    exit 1
fi
echo "format check: all $checked C++ files follow .clang-format"
