#!/usr/bin/env bash
# Collections in the built program, recording a private PulseAudio server: a dual-channel run
# of a 440 Hz (left) / 660 Hz (right) tone at the default rate, then, in the same session, a
# single-channel run of a 550 Hz tone at 44100 Hz from a changed default.cfg. Each run is
# started and ended through the real menu, save dialog and collection window buttons.
here=$(dirname "$0")
. "$here/lib.sh"

start_recording_session

printf 'period 250\n' >"$work/default.cfg"
play_stereo_tone 60 440 660
tone_pid=$!
start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')

coll=$(open_collection "$menu" dual "$work/dual.dat")
click_button "$coll" 0 3 # Start Collection
sleep 4
click_button "$coll" 2 3 # End Collection, Return to Menu
wait_gone 'Data Collection \('
check_tone_lines "$work/dual.dat" 2 6 0.015 440 660

kill "$tone_pid"
play_stereo_tone 60 550 550
printf 'sample_rate 44100 # another rate\nperiod 100\npoints_avg 2\n' >"$work/default.cfg"
coll=$(open_collection "$menu" single "$work/mono.dat")
click_button "$coll" 0 3
sleep 3.5
click_button "$coll" 2 3
wait_gone 'Data Collection \('
check_tone_lines "$work/mono.dat" 1 6 0.015 550
# Beside each file its run record, ended by the user with every line counted.
for f in dual mono; do
    lines=$(wc -l <"$work/$f.dat")
    grep -q "\"line_count\": $lines," "$work/$f.dat.json" &&
        grep -q '"stop_reason": "a stop was requested"' "$work/$f.dat.json" ||
        fail "$f run record: $(cat "$work/$f.dat.json")"
done
grep -q '"sample_rate_hz": 44100.0,' "$work/mono.dat.json" && grep -q '"seconds_per_line": 0.2,' "$work/mono.dat.json" ||
    fail "mono run record: $(cat "$work/mono.dat.json")"

grep -q 'Error' "$E2E_TMP/stderr.txt" && fail "stderr: $(cat "$E2E_TMP/stderr.txt")"
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
echo "collection end-to-end: ok ($(wc -l <"$work/dual.dat") and $(wc -l <"$work/mono.dat") points)"
