#!/usr/bin/env bash
# Faults met by the built program, through the real menu, dialogs and buttons: a period of 1 ms,
# too short for any reading, refused at the start; collections of 20 measurements a point and
# at 44100 Hz on two channels; a collection into
# /dev/full; the audio server ending in the middle of a run; and the three report exports into
# /dev/full. The program must keep running, keep every completed line, say what went wrong on
# stderr, never assert, and end with status 0.
here=$(dirname "$0")
. "$here/lib.sh"

# save_into_existing TITLE_REGEX PATH: answers a save dialog with an existing PATH and accepts
# the toolkit's question whether to replace it.
save_into_existing()
{
    E2E_EXPECT_CONFIRM=1 answer_file_dialog "$1" "$2"
    for _ in $(seq 30); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.3
        xdotool key Return # the question's default answer is to replace
        sleep 0.3
    done
    fail "the dialog '$1' did not take $2"
}

# check_lines FILE CHANNELS: consecutive indices from 0 and CHANNELS "%f" fields on every line.
check_lines()
{
    awk -F '\t' -v channels="$2" '
        NF != channels + 1 || $1 != NR - 1 { print "line " NR ": " $0; exit 1 }
        { for (c = 2; c <= NF; c++) if ($c !~ /^[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) {
            print "line " NR ": " $0; exit 1 } }' "$1" || fail "$1 is malformed"
}

# check_last_tones FILE COUNT LEFT RIGHT [PERCENT]: the last COUNT lines measure the tone within
# PERCENT (default 1.5 %).
check_last_tones()
{
    tail -n "$2" "$1" | awk -F '\t' -v l="$3" -v r="$4" -v p="${5:-1.5}" '
        BEGIN { lo = 1 - p / 100; hi = 1 + p / 100 }
        $2 < l * lo || $2 > l * hi || $3 < r * lo || $3 > r * hi {
            print "off the tone: " $0; exit 1 }' || fail "$1 does not follow the tone"
}

# collect SETTINGS FILE SECONDS: a dual-channel run of SECONDS, started and ended (End
# Collection, Return to Menu) through the real windows, with SETTINGS as default.cfg.
collect()
{
    local coll
    printf '%b' "$1" >"$work/default.cfg"
    click "$menu" 247 125 # Data Collection (dual channel)
    if [ -e "$2" ]; then
        save_into_existing '^Choose a file to save the raw data to$' "$2"
    else
        answer_file_dialog '^Choose a file to save the raw data to$' "$2"
    fi
    coll=$(wait_window 'Data Collection \(')
    sleep 0.5
    click_button "$coll" 0 3 # Start Collection
    sleep "$3"
    click_button "$coll" 2 3 # End Collection, Return to Menu
    wait_gone 'Data Collection \(' 10
    kill -0 "$QUORVEX_PID" 2>/dev/null || fail "the program ended during a run into $2"
}

start_recording_session
play_stereo_tone 120 440 660

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')

# A period of 1 ms gives each measurement 22 frames at 22050 Hz, where a reading needs 1024: the
# start is refused, on stderr and in the menu's notice (dismissed again), and no file is made.
printf 'period 1\n' >"$work/default.cfg"
coll=$(open_collection "$menu" dual "$work/p1.dat")
click_button "$coll" 0 3 # Start Collection
wait_gone 'Data Collection \(' 10
[ -e "$work/p1.dat" ] && fail "the refused start made p1.dat"
expected_err=("Error: default.cfg: at 22050 Hz a period of 1 ms gives measurements of 22 frames, fewer than the 1024 the estimator needs; the shortest period that works at this rate is 47 ms")
sleep 1
click "$menu" 440 24 # dismisses the notice
sleep 0.5

# Twenty measurements per point.
collect 'period 50\npoints_avg 20\n' "$work/avg.dat" 4.5
check_lines "$work/avg.dat" 2
lines=$(wc -l <"$work/avg.dat")
[ "$lines" -ge 2 ] || fail "points_avg 20: $lines lines in 4.5 s"
check_last_tones "$work/avg.dat" 1 440 660

# The highest rate on two channels.
collect 'sample_rate 44100\nperiod 100\n' "$work/rate.dat" 3
check_lines "$work/rate.dat" 2
lines=$(wc -l <"$work/rate.dat")
[ "$lines" -ge 20 ] || fail "44100 Hz: only $lines lines in 3 s"
check_last_tones "$work/rate.dat" 10 440 660

# A data file on a full disk: the first line is refused, said once, and nothing follows.
collect 'period 50\n' /dev/full 2
expected_err+=("Error: Chosen output file /dev/full could not be written.")

# The audio server ends in the middle of a run: the lines so far stay, no more are invented,
# and the program says why.
printf 'period 100\n' >"$work/default.cfg"
coll=$(open_collection "$menu" dual "$work/lost.dat")
click_button "$coll" 0 3
sleep 3
kill "$PULSE_PID"
for _ in $(seq 50); do grep -q '^Error: Recording stopped' "$E2E_TMP/stderr.txt" && break; sleep 0.1; done
sleep 1
lines=$(wc -l <"$work/lost.dat")
sleep 1
[ "$(wc -l <"$work/lost.dat")" = "$lines" ] || fail "lines are still written after the server ended"
[ "$lines" -ge 15 ] || fail "only $lines lines before the server ended"
check_lines "$work/lost.dat" 2
check_last_tones "$work/lost.dat" 5 440 660
expected_err+=("Error: Recording stopped after $lines points: the sound input was lost.")
click_button "$coll" 2 3
wait_gone 'Data Collection \(' 10

# The three exports of the report window into /dev/full.
printf 'peak_threshold 10\n' >"$work/default.cfg"
printf '%s\n' $'0\t100.000000' $'1\t150.000000' $'2\t100.000000' >"$work/input.dat"
click "$menu" 247 175 # Process Data File
answer_file_dialog '^Choose a data file to process$' "$work/input.dat"
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
for button in 0 1 2; do
    what=("processed data" "image" "report")
    click_button "$post" 0 2 # Generate Report
    report=$(wait_window '^Quorvex \(Trel 3\) - Report$')
    sleep 0.5
    click_button "$report" "$button" 4
    save_into_existing "^Choose a file to save the ${what[button]} to\$" /dev/full
    expected_err+=("Error: Chosen output file /dev/full could not be written.")
    # A failed export leaves the report open, its status bar saying why.
    sleep 1
    xdotool search --onlyvisible --name '^Quorvex \(Trel 3\) - Report$' >/dev/null ||
        fail "the report window closed after a failed ${what[button]} export"
    click_button "$report" 3 4 # Return to Post-Collection
    wait_gone '^Quorvex \(Trel 3\) - Report$' 10
    post=$(wait_window 'Post Collection Data Selection')
    sleep 0.5
done
click_button "$post" 1 2 # Return to Main Menu
wait_gone 'Post Collection Data Selection'

click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"

# PortAudio's ALSA layer reports the lost server in lines of its own; the program's own lines
# are exactly the expected ones, in order.
actual=$(grep '^Error' "$E2E_TMP/stderr.txt")
expected=$(printf '%s\n' "${expected_err[@]}")
[ "$actual" = "$expected" ] || fail "stderr:
$(cat "$E2E_TMP/stderr.txt")
expected these lines:
$expected"
grep -Eiq 'assert|Sanitizer|runtime error|CRITICAL' "$E2E_TMP/stderr.txt" &&
    fail "stderr: $(cat "$E2E_TMP/stderr.txt")"
echo "faults end-to-end: ok"
