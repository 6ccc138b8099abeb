#!/usr/bin/env bash
# Files from other tools, through the built program's real menu and dialogs: binary garbage,
# NUL bytes, lines of 10 000 characters, a valid two-channel file of 1 000 000 lines, and a
# settings file of random bytes. Each gives its exact diagnostic or a correct load; never a
# crash, a hang, a toolkit assertion or a sanitizer report.
here=$(dirname "$0")
. "$here/lib.sh"

# bytes SEED COUNT: COUNT pseudo-random bytes, the same for the same SEED.
bytes() { perl -e 'srand($ARGV[0]); print map { chr int rand 256 } 1 .. $ARGV[1]' "$1" "$2"; }

# process FILE: "Process Data File" on FILE through the real dialog.
process()
{
    click "$menu" 247 175
    answer_file_dialog '^Choose a data file to process$' "$1"
    kill -0 "$QUORVEX_PID" 2>/dev/null || fail "the program ended on $1"
}

# expect_rejected FILE DIAGNOSTIC: processing FILE prints exactly DIAGNOSTIC and the
# "could not be loaded" line, and opens no window.
expect_rejected()
{
    local before
    before=$(wc -c <"$E2E_TMP/stderr.txt")
    process "$1"
    for _ in $(seq 100); do
        tail -c +$(( before + 1 )) "$E2E_TMP/stderr.txt" | grep -q 'could not be loaded' && break
        sleep 0.1
    done
    sleep 0.3
    local printed expected
    printed=$(tail -c +$(( before + 1 )) "$E2E_TMP/stderr.txt")
    expected=$(printf '%s\nInput file %s could not be loaded.\n\n' "$2" "$1")
    [ "$printed" = "$expected" ] || fail "$1: stderr was:
$printed
expected:
$expected"
    xdotool search --onlyvisible --name 'Post Collection' >/dev/null 2>&1 &&
        fail "$1 opened the post-collection window"
    kill -0 "$QUORVEX_PID" 2>/dev/null || fail "the program ended on $1"
}

# expect_loaded FILE SECONDS: FILE opens in the post-collection window within SECONDS; then
# back to the menu.
expect_loaded()
{
    local post
    process "$1"
    post=$(wait_window "Post Collection Data Selection \\(.*$(basename "$1")\\)" "$2")
    sleep 1
    click_button "$post" 1 2 # Return to Main Menu
    wait_gone 'Post Collection Data Selection' "$2"
}

start_xvfb
export GSETTINGS_BACKEND=memory
work="$E2E_TMP/work"
mkdir -p "$work"
printf 'peak_threshold 10\n' >"$work/default.cfg"

# Binary garbage: its first bytes are no number. (Which token kind they make depends on the
# bytes; the seed is fixed, so is the diagnostic.)
bytes 1 4097 | tail -c 4096 >"$work/garbage.bin" # from a byte that starts a token
# NUL bytes: a line ends at its first NUL, so a line of NULs is an empty line, and what follows
# a NUL on a line is not read (the file loads as "0 440", "1 441").
printf '0\t440.0\n\0\0\0\n1\t441.0\n' >"$work/nul-line.dat"
printf '0\t440.0\n1\t441.0\0\0garbage\t\0\n' >"$work/nul-tail.dat"
# 10 000 digits: read in pieces of 127 characters, the first piece one token.
{ head -c 10000 /dev/zero | tr '\0' '7'; echo; } >"$work/long-number.dat"
# A good line, then 2 500 fields "1.5" in a 10 000-character line: its first piece holds 32.
{ printf '0\t440.0\n'; for _ in $(seq 2500); do printf '1.5\t'; done; echo; } >"$work/long-fields.dat"
# A million valid two-channel lines, as a long collection writes them.
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "%d\t%.6f\t%.6f\n", i, 440 + i % 97, 660.5 }' \
    >"$work/million.dat"

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')

expect_rejected "$work/garbage.bin" "Invalid token in line 1"
expect_rejected "$work/nul-line.dat" "Invalid number of tokens in line 2 (0 tokens found, expected 2)"
expect_loaded "$work/nul-tail.dat" 20
expect_rejected "$work/long-number.dat" \
    "Invalid number of tokens in line 1 (1 tokens found, must be 2 or 3)"
expect_rejected "$work/long-fields.dat" \
    "Invalid number of tokens in line 2 (32 tokens found, expected 2)"
expect_loaded "$work/million.dat" 300

# Settings of random bytes: every window that reads them still opens and works. Their problems
# take a band above each window's buttons, which are pressed through their mnemonics.
bytes 2 4096 >"$work/default.cfg"
printf '%s\n' $'0\t100.000000' $'1\t150.000000' $'2\t100.000000' >"$work/small.dat"
process "$work/small.dat"
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
keys "$post" alt+g # Generate Report
report=$(wait_window '^Quorvex \(Trel 3\) - Report$')
sleep 0.5
keys "$report" alt+c # Return to Post-Collection
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
keys "$post" alt+r # Return to Main Menu
wait_gone 'Post Collection Data Selection'
coll=$(open_collection "$menu" single "$work/never.dat")
keys "$coll" alt+r # Return to Main Menu
wait_gone 'Data Collection \('
grep -aq 'Error: invalid or mismatched token' "$E2E_TMP/stderr.txt" ||
    fail "the random settings gave no diagnostic"

click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
grep -Eaiq 'assert|Sanitizer|runtime error|CRITICAL' "$E2E_TMP/stderr.txt" &&
    fail "stderr: $(grep -Eai 'assert|Sanitizer|runtime error|CRITICAL' "$E2E_TMP/stderr.txt")"
echo "bad files end-to-end: ok"
