#!/usr/bin/env bash
# The analyst's desk from the keyboard: a real collection through a private PulseAudio server,
# "Generate Report", then the report (Alt+R), the peak table (Alt+T) and the PDF report (Alt+P)
# saved through their mnemonics and their own dialogs; the table is checked against
# quorvex-cli's of the same file, the PDF read back by pdftotext. Escape hands the report back
# and Ctrl+Q quits from the menu.
here=$(dirname "$0")
. "$here/lib.sh"

start_xvfb
start_pulse
export GSETTINGS_BACKEND=memory
work="$E2E_TMP/work"
mkdir -p "$work/out"
printf 'peak_threshold 30\n' >"$work/default.cfg"

# A tone that steps 500, 440, 700 and back to 440 Hz: the 700 Hz stretch is a peak.
for seg in "2 500" "2 440" "1.5 700" "5 440"; do
    set -- $seg
    sox -q -n -r 44100 -c 2 -b 16 "$E2E_TMP/seg-$2-$1.wav" synth "$1" sine "$2" vol 0.5 ||
        fail "sox could not make the tone"
done
sox -q "$E2E_TMP/seg-500-2.wav" "$E2E_TMP/seg-440-2.wav" "$E2E_TMP/seg-700-1.5.wav" \
    "$E2E_TMP/seg-440-5.wav" "$E2E_TMP/tone.wav" || fail "sox could not join the tone"

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
click "$menu" 247 75 # Data Collection (single channel)
answer_file_dialog '^Choose a file to save the raw data to$' "$work/run.dat"
coll=$(wait_window 'Data Collection \(')
sleep 0.5
paplay "$E2E_TMP/tone.wav" >/dev/null 2>&1 &
E2E_PIDS+=($!)
sleep 0.3
click_button "$coll" 0 3 # Start Collection
sleep 6.5
click_button "$coll" 1 3 # End Collection, Analyze Data
post=$(wait_window 'Post Collection Data Selection')
wait_gone 'Data Collection \('
sleep 0.5
[ -s "$work/run.dat.json" ] || fail "no run record beside the collection"

click_button "$post" 0 2 # Generate Report
report=$(wait_window '^Quorvex \(Trel 3\) - Report$')
sleep 0.5

# keys WINDOW KEY: a key press through XTEST to the window, focused first.
keys()
{
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
    xdotool key "$2"
}

keys "$report" alt+r # Save Report
answer_file_dialog '^Choose a file to save the report to$' "$work/out/run-report.txt"
for _ in $(seq 50); do [ -s "$work/out/run-report.txt" ] && break; sleep 0.1; done
grep -q 'Peak found between' "$work/out/run-report.txt" ||
    fail "no peak in the report: $(cat "$work/out/run-report.txt")"

keys "$report" alt+t # Save Peak Table
answer_file_dialog '^Choose a file to save the peak table to$' "$work/out/run-peaks.csv"
for _ in $(seq 50); do [ -s "$work/out/run-peaks.csv" ] && break; sleep 0.1; done
(cd "$work" && "$QUORVEX_CLI" report "$work/run.dat" --csv "$work/tool.csv" 2>"$E2E_TMP/cli.txt") ||
    fail "quorvex-cli report: $(cat "$E2E_TMP/cli.txt")"
cmp "$work/out/run-peaks.csv" "$work/tool.csv" ||
    fail "the window's peak table differs from the tool's:
$(diff "$work/out/run-peaks.csv" "$work/tool.csv")"
# At least the 700 Hz stretch, with its times in seconds from the run record.
awk -F, 'NR > 1 && $7 > 200 && $16 != "" { found = 1 } END { exit !found }' "$work/tool.csv" ||
    fail "no timed peak of the 700 Hz stretch: $(cat "$work/tool.csv")"

keys "$report" alt+p # Save PDF Report
answer_file_dialog '^Choose a file to save the PDF report to$' "$work/out/run.pdf"
for _ in $(seq 50); do [ -s "$work/out/run.pdf" ] && break; sleep 0.1; done
# Read back by an independent reader: the file, its SHA-256 and every peak's area with two
# decimals, as the report text gives them.
pdftotext -layout "$work/out/run.pdf" "$work/run.txt" || fail "pdftotext could not read the PDF"
grep -q "run.dat" "$work/run.txt" || fail "the PDF does not name run.dat: $(cat "$work/run.txt")"
sha=$(sha256sum "$work/run.dat" | cut -d' ' -f1)
tr -d ' \n' <"$work/run.txt" | grep -q "$sha" || fail "the PDF lacks the SHA-256 $sha"
grep -o '^Area of integration: [0-9.]*' "$work/out/run-report.txt" | cut -d' ' -f4 |
    while read -r area; do
        grep -q -- "$area" "$work/run.txt" || fail "the PDF lacks the area $area"
    done

keys "$report" Escape # Return to Post-Collection
wait_gone '^Quorvex \(Trel 3\) - Report$'
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
click_button "$post" 1 2 # Return to Main Menu
menu=$(wait_window '^Quorvex \(Trel 3\)$')
wait_gone 'Post Collection Data Selection'
keys "$menu" ctrl+q
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
grep -q 'Error' "$E2E_TMP/stderr.txt" && fail "stderr: $(cat "$E2E_TMP/stderr.txt")"
echo "desk end-to-end: ok ($(($(wc -l <"$work/tool.csv") - 1)) peaks)"
