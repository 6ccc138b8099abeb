# tool.test.sh: the built quorvex-cli from the shell: every subcommand's help, the report's
# outputs and exit statuses, check's findings, measure on a sox recording, and that a failed
# run leaves nothing behind.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
data=$QUORVEX_TEST_DATA
cd "$E2E_TMP" || fail "no scratch folder"
printf 'peak_threshold 10\nperiod 250\npoints_avg 1\n' > default.cfg

for sub in check report measure log; do
    "$cli" "$sub" --help > help.txt || fail "$sub --help failed"
    grep -q "^Usage: .* $sub " help.txt || fail "$sub --help shows no usage"
done
"$cli" > /dev/null 2>&1 && fail "no subcommand must fail"

# report: the worked example, printed and written; the three outputs agree with each other.
"$cli" report "$data/cli_worked_example.dat" --baseline 100 > printed.txt 2> err.txt ||
    fail "report failed: $(cat err.txt)"
[ -s err.txt ] && fail "report printed diagnostics: $(cat err.txt)"
"$cli" report "$data/cli_worked_example.dat" --baseline 100 --report r.txt --processed p.dat \
    --csv c.csv || fail "report with outputs failed"
[ "$(cat printed.txt)" = "$(cat r.txt)" ] || fail "printed and saved reports differ"
[ "$(tail -c 1 r.txt | od -An -c | tr -d ' ')" = "-" ] || fail "the saved report gained a line end"
grep -q '^2 peaks found$' r.txt || fail "report: $(cat r.txt)"
[ "$(wc -l < p.dat)" = 7 ] || fail "processed data: $(cat p.dat)"
[ "$(sed -n 2p c.csv)" = "$data/cli_worked_example.dat,0,1,0,3,2,50.000000,1.833333,85.000000,60.714287,100.000000,10,0.000000,0,7,,,,,constant,,,15.416505,,,,,yes" ] ||
    fail "csv: $(cat c.csv)"
"$cli" check p.dat > check.txt || fail "the processed data does not pass the check"
# Several files on standard output: each report under its file's name.
"$cli" report "$data/cli_worked_example.dat" p.dat --baseline 100 > both.txt || fail "two reports"
[ "$(grep -c '^==> .* <==$' both.txt)" = 2 ] && grep -qx '==> p.dat <==' both.txt ||
    fail "two reports: $(cat both.txt)"

# Two Gaussians 5 rows wide, 100 and 60 Hz high, 16 rows apart, a little noise: the valley
# between them gives the larger some of the smaller's area, which a fit gives back (true areas
# 1253.31 and 751.99 Hz x rows); the fit's rms only where there was a fit.
awk 'BEGIN { srand(7); for (i = 0; i < 300; i++) { a = (i - 100) / 5; b = (i - 116) / 5
    printf "%d\t%f\n", i, 400 + 100 * exp(-0.5 * a * a) + 60 * exp(-0.5 * b * b) + rand() - 0.5 } }' > fused.dat
for rule in drop fit; do
    "$cli" report fused.dat --baseline 400 --integration $rule --csv $rule.csv --report $rule.txt 2> err.txt ||
        fail "--integration $rule: $(cat err.txt)"
    [ "$(wc -l < $rule.csv)" = 3 ] || fail "--integration $rule: $(cat $rule.csv)"
done
awk -F, 'NR == 2 { exit !($9 > 1265 && $22 == "") }' drop.csv || fail "drop: $(cat drop.csv)"
awk -F, 'NR > 1 { d = $9 - (NR == 2 ? 1253.31 : 751.99); if (d * d > 25 || $22 == "") bad = 1 }
    END { exit bad }' fit.csv || fail "fit: $(cat fit.csv)"
grep -q '^Integration: fit, each cluster of touching peaks' fit.txt || fail "fit report: $(cat fit.txt)"
grep -q '^Integration:' drop.txt && fail "a drop report names its rule: $(cat drop.txt)"
"$cli" report fused.dat --integration fitted 2> err.txt && fail "--integration fitted was taken"
grep -q -- '--integration' err.txt || fail "--integration fitted: $(cat err.txt)"

# A collection's 0 Hz lines before its first reading: the starting values come from the first
# line both channels measured, so a steady pair of tones has no peak at all.
printf '0\t0.000000\t0.000000\n1\t440.000000\t0.000000\n' > zeros.dat
awk 'BEGIN { for (i = 2; i < 40; i++) printf "%d\t%f\t%f\n", i, 440 + i % 3, 660 + (i + 1) % 3 }' >> zeros.dat
"$cli" report zeros.dat --csv zeros.csv --report zeros.txt 2> err.txt || fail "report of 0 Hz lines: $(cat err.txt)"
[ "$(grep -c '^0 peaks found$' zeros.txt)" = 2 ] || fail "0 Hz lines made peaks: $(cat zeros.txt)"
[ "$(wc -l < zeros.csv)" = 1 ] || fail "0 Hz lines: $(cat zeros.csv)"
"$cli" report zeros.dat --threshold 0 --csv zeros.csv || fail "report at threshold 0"
# Row 2 holds 442 and 660 Hz: offset -218 and baseline 442 (channel 2 drawn at 442 too).
[ "$(sed -n 2p zeros.csv | cut -d, -f11,13)" = "442.000000,-218.000000" ] ||
    fail "starting values of the first measured line: $(cat zeros.csv)"
printf '0\t0.000000\n1\t0.000000\n2\t0.000000\n' > allzero.dat
"$cli" report allzero.dat --threshold 0 --csv allzero.csv || fail "report of a file of 0 Hz"
[ "$(wc -l < allzero.csv)" = 1 ] || fail "a file of 0 Hz: $(cat allzero.csv)"
"$cli" report allzero.dat --report allzero.txt || fail "report of a file of 0 Hz"
grep -q '^0 peaks found$' allzero.txt || fail "a file of 0 Hz: $(cat allzero.txt)"

# report: a selection past the last row and an invalid file fail and write nothing.
rm -f r.txt
"$cli" report "$data/cli_worked_example.dat" --start 5 --width 4 --report r.txt 2> err.txt &&
    fail "a selection past the last row was accepted"
[ "$(cat err.txt)" = "quorvex-cli: $data/cli_worked_example.dat: the selection of rows 5-8 does not fit rows 0-6 (a report needs at least 2 rows)" ] ||
    fail "selection message: $(cat err.txt)"
printf '0\t1e5\n' > bad.dat
"$cli" report bad.dat --report r.txt 2> err.txt && fail "an invalid file was reported"
[ "$(cat err.txt)" = "quorvex-cli: bad.dat: Invalid token in line 1" ] ||
    fail "invalid file diagnostics: $(cat err.txt)"
[ -e r.txt ] && fail "a failed report left its output"
ls -A | grep -q 'r.txt\.' && fail "a failed report left a temporary file"

# check: findings on stdout, exit 0 for valid files, 1 when one is invalid.
"$cli" check "$data/cli_check_faults.dat" --max-run 12 --tail-run 4 > check.txt ||
    fail "check of a valid file failed"
[ "$(head -n 1 check.txt)" = "$data/cli_check_faults.dat: valid, 30 rows, 2 channels, 5 findings" ] ||
    fail "check summary: $(cat check.txt)"
grep -qx "$data/cli_check_faults.dat: channel 2, rows 26-29: frozen tail of 4 identical values (612.500000 Hz)" check.txt ||
    fail "check finding: $(cat check.txt)"
"$cli" check "$data/cli_check_faults.dat" bad.dat > /dev/null 2>&1 && fail "check passed an invalid file"

# measure: a two-channel recording to stdout, the lines its length and period imply.
sox -q -D -n -r 22050 -c 2 -b 16 tone.wav synth 2 sine 700 sine 1300 vol 0.5 ||
    fail "sox could not make the tone"
"$cli" measure tone.wav > raw.dat 2> err.txt || fail "measure failed: $(cat err.txt)"
[ "$(wc -l < raw.dat)" = 8 ] || fail "measure wrote $(wc -l < raw.dat) lines at 250 ms for 2 s"
awk -F'\t' 'NF != 3 || $1 != NR - 1 || $2 < 689.5 || $2 > 710.5 || $3 < 1280.5 || $3 > 1319.5 { bad = 1 }
    END { exit bad }' raw.dat || fail "measured lines: $(cat raw.dat)"
"$cli" check raw.dat > /dev/null || fail "measured data does not pass the check"
"$cli" measure tone.wav --period 100 --points-avg 4 --channels 1 > raw1.dat || fail "measure --channels 1"
[ "$(wc -l < raw1.dat)" = 5 ] || fail "100 ms x 4 over 2 s: $(wc -l < raw1.dat) lines"
"$cli" measure missing.wav > out.txt 2> err.txt && fail "a missing recording was measured"
[ -s out.txt ] && fail "a failed measurement printed lines"
grep -q '^quorvex-cli: missing.wav: ' err.txt || fail "measure error: $(cat err.txt)"
echo PASS
