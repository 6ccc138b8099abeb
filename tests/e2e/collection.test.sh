#!/usr/bin/env bash
# Collections in the built program, recording a private PulseAudio server: a dual-channel run
# of a 440 Hz (left) / 660 Hz (right) tone at the default rate, then, in the same session, a
# single-channel run of a 550 Hz tone at 44100 Hz from a changed default.cfg. Each run is
# started and ended through the real menu, save dialog and collection window buttons.
here=$(dirname "$0")
. "$here/lib.sh"

# check_data FILE CHANNELS MIN_LINES FREQ...: consecutive indices from 0, CHANNELS tab-separated
# "%f" fields after the index, and every value within 1.5 % of its channel's tone once the tone
# has been measured. The server takes about a second to deliver the first frames, and until a
# channel has been measured once it counts as 0 Hz, so the first few lines may hold 0 or (with
# points_avg above 1) a mean of 0 and the tone: at most 12 such lines, none above the tone.
check_data()
{
    local file=$1 channels=$2 min=$3
    shift 3
    [ -f "$file" ] || fail "$file was not written"
    awk -F '\t' -v channels="$channels" -v min="$min" -v tones="$*" '
        BEGIN { split(tones, tone, " "); started = 0; lead = 0; good = 0 }
        {
            if (NF != channels + 1) { print "line " NR ": " NF " fields: " $0; bad = 1; exit }
            if ($1 != NR - 1) { print "line " NR ": index " $1; bad = 1; exit }
            inRange = 1
            for (c = 1; c <= channels; c++) {
                if ($(c + 1) !~ /^[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) {
                    print "line " NR ": not %f: " $(c + 1); bad = 1; exit
                }
                v = $(c + 1) + 0; t = tone[c]
                if (v < t * 0.985 || v > t * 1.015) {
                    inRange = 0
                    if (started || v > t * 1.015) {
                        print "line " NR ": channel " c " at " v " Hz, tone " t; bad = 1; exit
                    }
                }
            }
            if (inRange) { started = 1; good++ } else if (++lead > 12) {
                print "line " NR ": still no tone"; bad = 1; exit
            }
        }
        END {
            if (bad) exit 1
            if (good < min) { print good " measured lines, expected at least " min; exit 1 }
        }' "$file" || fail "$file: $(awk 'NR <= 4' "$file" | tr '\n\t' '| ')"
}

start_xvfb
start_pulse
export GSETTINGS_BACKEND=memory
work="$E2E_TMP/work"
mkdir -p "$work"

printf 'period 250\n' >"$work/default.cfg"
play_stereo_tone 60 440 660
tone_pid=$!
start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')

click "$menu" 247 125 # Data Collection (dual channel)
answer_file_dialog '^Choose a file to save the raw data to$' "$work/dual.dat"
coll=$(wait_window 'Data Collection \(.*dual\.dat\)$')
sleep 0.5
click_button "$coll" 0 3 # Start Collection
sleep 4
click_button "$coll" 2 3 # End Collection, Return to Menu
wait_gone 'Data Collection \('
check_data "$work/dual.dat" 2 6 440 660

kill "$tone_pid"
play_stereo_tone 60 550 550
printf 'sample_rate 44100 # another rate\nperiod 100\npoints_avg 2\n' >"$work/default.cfg"
click "$menu" 247 75 # Data Collection (single channel)
answer_file_dialog '^Choose a file to save the raw data to$' "$work/mono.dat"
coll=$(wait_window 'Data Collection \(.*mono\.dat\)$')
sleep 0.5
click_button "$coll" 0 3
sleep 3.5
click_button "$coll" 2 3
wait_gone 'Data Collection \('
check_data "$work/mono.dat" 1 6 550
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
