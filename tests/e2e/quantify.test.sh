#!/usr/bin/env bash
# A lab's sequence at the desk, in the built program and from the keyboard: a run opened from
# the menu and reported, "Quantify..." (Alt+Q), the method (Alt+M) and the sequence (Alt+O)
# opened through their dialogs, Calibrate (Alt+L), and the four saves through their mnemonics
# and dialogs, each equal to what quorvex-cli batch writes for the same files (the batch
# report read back by pdftotext); then the report window's PDF (Alt+P), which carries the run's
# amounts, equal to report --pdf --method --calibration. The runs are made here: two blanks
# that carry a little alpha over, five standards, two checks of which one is 20 % off, and four
# unknowns in two replicate pairs, each timed by a times file beside it as log --times writes.
here=$(dirname "$0")
. "$here/lib.sh"

start_xvfb
export GSETTINGS_BACKEND=memory LC_ALL=C
work="$E2E_TMP/work"
mkdir -p "$work/tool" "$work/desk"
printf 'peak_threshold 7\n' >"$work/default.cfg"

# run NAME ALPHA BETA SEED: 400 rows a quarter of a second apart, a slow wave on 1000 Hz with
# alpha's peak at 30 s (40 Hz high per mg/L) and beta's at 60 s (20 Hz per mg/L), and a scatter
# of a few mHz of the run's own.
run()
{
    awk -v a="$2" -v b="$3" -v seed="$4" 'BEGIN {
        srand(seed)
        for (r = 0; r < 400; r++) {
            t = (r + 1) * 0.25
            v = 1000 + 3 * sin(t / 30) + 40 * a * exp(-0.5 * ((t - 30) / 1.5) ^ 2) \
                + 20 * b * exp(-0.5 * ((t - 60) / 1.5) ^ 2) + 0.01 * rand()
            printf "%d\t%f\n", r, v
        }
    }' >"$work/$1.dat"
    awk 'BEGIN {
        print "index,utc,elapsed_ms"
        for (r = 0; r < 400; r++) {
            ms = (r + 1) * 250
            printf "%d,2026-03-04T05:%02d:%06.3fZ,%.3f\n", r, int(ms / 60000), (ms % 60000) / 1000, ms
        }
    }' >"$work/$1-times.csv"
}
printf 'file,type,amount,level,replicate_of\n' >"$work/seq.csv"
seed=1
while read -r name type amount replicate alpha beta; do
    run "$name" "$alpha" "$beta" "$seed"
    seed=$((seed + 1))
    [ "$amount" = - ] && amount=
    [ "$replicate" = - ] && replicate=
    printf '%s.dat,%s,%s,,%s\n' "$name" "$type" "$amount" "$replicate" >>"$work/seq.csv"
done <<'RUNS'
b1 blank - - 0.20 0
s1 standard 1 - 1.01 1.01
s2 standard 2 - 1.98 1.98
s3 standard 3 - 3.03 3.03
s4 standard 4 - 3.96 3.96
s5 standard 5 - 5.04 5.04
b2 blank - - 0.22 0
c1 check 2.5 - 2.6 2.45
u1 unknown - - 1.70 2.20
u2 unknown - u1.dat 1.74 2.16
u3 unknown - - 3.30 4.10
u4 unknown - u3.dat 3.35 4.05
c2 check 3 - 3.6 3.0
RUNS
cat >"$work/method.json" <<'METHOD'
{ "amount_unit": "mg/L", "response": "area", "model": "linear", "weighting": "1/x",
  "through_origin": false, "baseline_mode": "drift", "threshold": 1, "compounds": [
  {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
  {"name": "beta", "channel": 0, "retention_s": 60.0, "window_s": 2.5} ] }
METHOD

"$QUORVEX_CLI" batch "$work/method.json" "$work/seq.csv" -o "$work/tool/cal.json" \
    --csv "$work/tool/amounts.csv" --pdf "$work/tool/batch.pdf" >"$E2E_TMP/batch.txt" 2>&1 ||
    fail "quorvex-cli batch: $(cat "$E2E_TMP/batch.txt")"
[ "$(tail -n 1 "$E2E_TMP/batch.txt")" = \
    "batch: 13 runs, 5 standards, 2 blanks; 2 checks, 1 failed: c2.dat (alpha)" ] ||
    fail "batch said: $(cat "$E2E_TMP/batch.txt")"

# wait_file PATH: until PATH exists and has stopped growing.
wait_file()
{
    local size=-1
    for _ in $(seq 100); do
        if [ -s "$1" ]; then
            [ "$(stat -c %s "$1")" = "$size" ] && return 0
            size=$(stat -c %s "$1")
        fi
        sleep 0.1
    done
    fail "$1 was not written"
}
# pdf_text PDF: its text without the moment it was made and the calibration file's name, which
# the tool takes from -o and the window from its dialog.
pdf_text()
{
    pdftotext -layout "$1" - | sed -E 's/report made [0-9T:.Z-]+//; s/^(Calibration +)[^ ]+\.json/\1/'
}

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
click "$menu" 247 175 # Process Data File
answer_file_dialog '^Choose a data file to process$' "$work/u1.dat"
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
click_button "$post" 0 2 # Generate Report
report=$(wait_window '^Quorvex \(Trel 3\) - Report$')
sleep 0.5

keys "$report" alt+q
quantify=$(wait_window '^Quorvex \(Trel 3\) - Quantify$')
sleep 0.5
keys "$quantify" alt+m
answer_file_dialog '^Choose a method file to open$' "$work/method.json"
keys "$quantify" alt+o
answer_file_dialog '^Choose a sequence file to open$' "$work/seq.csv"
keys "$quantify" alt+l # Calibrate: a save's dialog opens only once it has results
# The sequence beside the one opened (runs keep their names); the rest in a folder of their own.
for save in "s Choose a file to save the sequence to$ $work/seq-saved.csv" \
    "t Choose a file to save the calibration to$ $work/desk/cal.json" \
    "a Choose a file to save the amounts to$ $work/desk/amounts.csv" \
    "b Choose a file to save the batch report to$ $work/desk/batch.pdf"; do
    key=${save%% *}
    file=${save##* }
    title=${save#* }
    title=${title% *}
    keys "$quantify" "alt+$key"
    answer_file_dialog "^$title" "$file"
    wait_file "$file"
done
cmp "$work/seq-saved.csv" "$work/seq.csv" ||
    fail "the saved sequence differs: $(diff "$work/seq-saved.csv" "$work/seq.csv")"
cmp "$work/desk/cal.json" "$work/tool/cal.json" ||
    fail "the window's calibration differs from batch's: $(diff "$work/desk/cal.json" "$work/tool/cal.json")"
cmp "$work/desk/amounts.csv" "$work/tool/amounts.csv" ||
    fail "the window's amounts differ from batch's: $(diff "$work/desk/amounts.csv" "$work/tool/amounts.csv")"
pdf_text "$work/desk/batch.pdf" >"$E2E_TMP/desk-batch.txt"
pdf_text "$work/tool/batch.pdf" >"$E2E_TMP/tool-batch.txt"
cmp "$E2E_TMP/desk-batch.txt" "$E2E_TMP/tool-batch.txt" ||
    fail "the window's batch report differs: $(diff "$E2E_TMP/desk-batch.txt" "$E2E_TMP/tool-batch.txt")"
for words in "alpha (channel 1)" "beta (channel 1)" check_failed blank_above_lod "Page 1 of" \
    "$(sha256sum "$work/u4.dat" | cut -d' ' -f1)" "$(sha256sum "$work/method.json" | cut -d' ' -f1)" \
    "$(sha256sum "$work/desk/cal.json" | cut -d' ' -f1)"; do
    grep -qF -- "$words" "$E2E_TMP/desk-batch.txt" || fail "the batch report lacks '$words'"
done

# The report window's PDF with the calibration just saved: the tool's with it.
keys "$quantify" Escape
wait_gone '^Quorvex \(Trel 3\) - Quantify$'
keys "$report" alt+p
answer_file_dialog '^Choose a file to save the PDF report to$' "$work/desk/u1.pdf"
wait_file "$work/desk/u1.pdf"
(cd "$work" && "$QUORVEX_CLI" report "$work/u1.dat" --pdf "$work/tool/u1.pdf" \
    --method "$work/method.json" --calibration "$work/desk/cal.json" >/dev/null 2>"$E2E_TMP/cli.txt") ||
    fail "quorvex-cli report: $(cat "$E2E_TMP/cli.txt")"
pdf_text "$work/desk/u1.pdf" >"$E2E_TMP/desk-u1.txt"
pdf_text "$work/tool/u1.pdf" >"$E2E_TMP/tool-u1.txt"
cmp "$E2E_TMP/desk-u1.txt" "$E2E_TMP/tool-u1.txt" ||
    fail "the report window's PDF differs: $(diff "$E2E_TMP/desk-u1.txt" "$E2E_TMP/tool-u1.txt")"
grep -q "Amounts" "$E2E_TMP/desk-u1.txt" || fail "the report window's PDF has no amounts"

keys "$report" Escape
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
click_button "$post" 1 2 # Return to Main Menu
menu=$(wait_window '^Quorvex \(Trel 3\)$')
keys "$menu" ctrl+q
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
[ -s "$E2E_TMP/stderr.txt" ] && fail "stderr was: $(cat "$E2E_TMP/stderr.txt")"
echo "quantify end-to-end: ok"
