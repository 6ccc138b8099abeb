#!/usr/bin/env bash
# The analyst's desk from the keyboard: a real collection through a private PulseAudio server,
# "Generate Report", then the report (Alt+R), the peak table (Alt+T) and the PDF report (Alt+P)
# saved through their mnemonics and their own dialogs; the table is checked against
# quorvex-cli's of the same file, the PDF read back by pdftotext. Escape hands the report back
# and Ctrl+Q quits from the menu.
here=$(dirname "$0")
. "$here/lib.sh"

start_recording_session
mkdir -p "$work/out"
collect_stepped_tone "$work" run.dat
post=$POST
[ -s "$work/run.dat.json" ] || fail "no run record beside the collection"

click_button "$post" 0 2 # Generate Report
report=$(wait_window '^Quorvex \(Trel 3\) - Report$')
sleep 0.5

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
# decimals, in Hz x s since the run record gives the rows' times (area_hz_s of the peak table).
pdftotext -layout "$work/out/run.pdf" "$work/run.txt" || fail "pdftotext could not read the PDF"
grep -q "run.dat" "$work/run.txt" || fail "the PDF does not name run.dat: $(cat "$work/run.txt")"
sha=$(sha256sum "$work/run.dat" | cut -d' ' -f1)
tr -d ' \n' <"$work/run.txt" | grep -q "$sha" || fail "the PDF lacks the SHA-256 $sha"
head -1 "$work/tool.csv" | cut -d, -f21 | grep -qx area_hz_s || fail "csv header: $(head -1 "$work/tool.csv")"
awk -F, 'NR > 1 { printf "%.2f\n", $21 }' "$work/tool.csv" |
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
