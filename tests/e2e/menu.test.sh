#!/usr/bin/env bash
# The main menu of the built program: "Process Data File" with an invalid file typed into the
# real file dialog prints the check's diagnostics; "Exit" ends the program with status 0.
here=$(dirname "$0")
. "$here/lib.sh"

start_xvfb
work="$E2E_TMP/work"
mkdir -p "$work"
printf '0\t440.000000\n1\t441.000000\n\n3\t442.000000\n' >"$work/blank-line.dat"

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
geometry=$(xdotool getwindowgeometry "$menu" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "500x300" ] || fail "menu window is $geometry, expected 500x300"

click "$menu" 247 175 # Process Data File
answer_file_dialog '^Choose a data file to process$' "$work/blank-line.dat"
wait_gone '^Choose a data file to process$'

expected="Invalid number of tokens in line 3 (0 tokens found, expected 2)
Input file $work/blank-line.dat could not be loaded."
for _ in $(seq 50); do grep -q 'could not be loaded' "$E2E_TMP/stderr.txt" && break; sleep 0.1; done
actual=$(cat "$E2E_TMP/stderr.txt")
[ "$actual" = "$expected" ] || fail "stderr was:
$actual
expected:
$expected"
xdotool search --onlyvisible --name 'Post Collection' >/dev/null 2>&1 &&
    fail "an invalid file opened the post-collection window"

click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
echo "menu end-to-end: ok"
