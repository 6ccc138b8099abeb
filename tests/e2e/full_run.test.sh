#!/usr/bin/env bash
# One whole run of the built program: a single-channel collection of a real tone through a
# private PulseAudio server, its analysis, and a saved report of the tone's peaks.
here=$(dirname "$0")
. "$here/lib.sh"

start_recording_session
collect_stepped_tone "$work" output.dat
post=$POST

lines=$(wc -l <"$work/output.dat")
[ "$lines" -ge 30 ] || fail "only $lines points were collected"
awk -F'\t' '$2 > 680 && $2 < 720 { high++ } $2 > 430 && $2 < 450 { low++ }
    END { exit !(high >= 5 && low >= 10) }' "$work/output.dat" ||
    fail "the collected points do not follow the tone: $(cat "$work/output.dat")"

click_button "$post" 0 2 # Generate Report
report=$(wait_window '^Quorvex \(Trel 3\) - Report$')
sleep 0.5
click_button "$report" 2 4 # Save Report
answer_file_dialog '^Choose a file to save the report to$' "$work/report.txt"
for _ in $(seq 50); do [ -s "$work/report.txt" ] && break; sleep 0.1; done

# The measured frequencies wander by fractions of a hertz, so the scan may split the tone's
# stretches into several peaks: check the report's layout, that its count matches its peaks,
# that their rows ascend within the data, and that the shares add up to 100 %.
awk -v rows="$lines" '
    NR == 1 { ok = ($0 == "--------------- BEGIN PEAK REPORT ---------------") }
    NR == 2 { ok = ok && ($0 == "PEAKS FOR CHANNEL 0 ---------------------------") }
    /^[0-9]+ - Peak found between [0-9]+ [0-9]+$/ {
        n++; ok = ok && ($1 == n) && ($6 < $7) && ($6 >= last) && ($7 < rows); last = $7
        getline; ok = ok && /^Area of integration: [0-9]+\.[0-9][0-9]$/
        getline; ok = ok && /^Percentage of total area: [0-9]+\.[0-9][0-9]%$/
        sub(/%/, "", $5); sum += $5
        getline; ok = ok && ($0 == "")
    }
    / peaks found$/ { count = $1 }
    { final = $0 }
    END {
        ok = ok && n >= 1 && count == n && sum > 99.9 && sum < 100.1
        ok = ok && final == "---------------- END PEAK REPORT ----------------"
        exit !ok
    }' "$work/report.txt" || fail "report was:
$(cat "$work/report.txt")
raw data:
$(cat "$work/output.dat")"
[ "$(tail -c 1 "$work/report.txt")" = - ] || fail "the report ends with a line end"

click_button "$report" 3 4 # Return to Post-Collection
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
click_button "$post" 1 2 # Return to Main Menu
menu=$(wait_window '^Quorvex \(Trel 3\)$')
wait_gone 'Post Collection Data Selection'
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
echo "full run end-to-end: ok"
