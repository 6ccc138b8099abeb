# interrupted.test.sh: quorvex-cli's outputs when their writing is cut short, by fault injection
# (strace stops the tool as it enters a system call and sends it a signal, or makes the call
# fail): a SIGTERM, SIGINT or SIGHUP at each step of putting an output in place, a kill no
# handler sees, a rename that fails among several outputs, and the file size limit. Each ends
# with every output as it was and nothing else in the folder, or with what the message names.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
# strace with the leak check off: LeakSanitizer cannot work in a traced process and says so on
# stderr, which the cases compare; the other runs of the tool keep the check.
traced() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace "$@"; }
# The tool's messages go beside the folder it writes in, which must show only its own doing.
err=$E2E_TMP/err.txt
mkdir "$E2E_TMP/w" && cd "$E2E_TMP/w" || fail "no scratch folder"
printf 'peak_threshold 10\n' > default.cfg
cp "$QUORVEX_TEST_DATA/cli_worked_example.dat" s.dat

# Three standards and a method, as calibrate and quant take them: a run of 300 rows at 0.1 s
# with one compound at 15 s.
run()
{
    awk -v a="$2" 'BEGIN { for (i = 0; i < 300; i++) { t = (i + 1) * 0.1
        printf "%d\t%f\n", i, 1000 + 40 * a * exp(-0.5 * ((t - 15) / 1.5) ^ 2) } }' > "$1.dat"
    printf '%s\n' '{"format": "quorvex run record", "format_version": 1, "program": "quorvex 3.0",
 "start_utc": "", "sample_rate_hz": 11025, "channels": 1, "period_ms": 100, "points_avg": 1,
 "estimator": "spectral", "seconds_per_line": 0.1}' > "$1.dat.json"
}
for level in 1 2 3; do run "s$level" "$level"; done
run sample 2
cat > method.json <<'JSON'
{ "amount_unit": "mg/L", "response": "area", "model": "linear", "weighting": "none",
  "through_origin": false, "baseline_mode": "constant", "threshold": 5,
  "compounds": [ {"name": "alpha", "channel": 0, "retention_s": 15.0, "window_s": 2.5} ] }
JSON
standards="--standard s1.dat=1 --standard s2.dat=2 --standard s3.dat=3"
# shellcheck disable=SC2086 # words without spaces
"$cli" calibrate method.json $standards -o cal.json > /dev/null 2> "$err" || fail "calibrate: $(cat "$err")"

state()
{
    ls -A | sort | tr '\n' ' '
    md5sum $(find . -maxdepth 1 -type f | sort)
}

# One output each, ended by a signal at each step of its writing: when the file is complete but
# has no name (fsync), once it is named beside the target (linkat), and as it is renamed over
# the target (where the old file, kept under a second name meanwhile, is put back). The old
# OUT holds "old"; the three signals take turns. Before, each left OUT.XXXXXX behind.
# what | arguments (OUT last) | system call
sigs=(TERM INT HUP)
turn=0
while IFS='|' read -r what args call; do
    sig=${sigs[turn % 3]}
    turn=$((turn + 1))
    out=${args##* }
    printf 'old' > "$out"
    before=$(state)
    # shellcheck disable=SC2086 # words without spaces
    traced -f -qq -o /dev/null -e trace="$call" -e inject="$call":signal=SIG$sig:when=1 \
        "$cli" $args > /dev/null 2> "$err"
    status=$?
    [ "$status" = $((128 + $(kill -l "$sig"))) ] ||
        fail "$what, SIG$sig at $call: exit status $status: $(cat "$err")"
    [ "$(state)" = "$before" ] || fail "$what, SIG$sig at $call: left $(ls -A), $out: $(head -c 20 "$out")"
    rm -f "$out"
done <<CASES
a PDF report complete, not named|report s.dat --pdf out.pdf|fsync
a PDF report named beside its target|report s.dat --pdf out.pdf|linkat
a PDF report being renamed|report s.dat --pdf out.pdf|rename,renameat,renameat2
a calibration complete, not named|calibrate method.json $standards -o new-cal.json|fsync
a calibration named beside its target|calibrate method.json $standards -o new-cal.json|linkat
a calibration being renamed|calibrate method.json $standards -o new-cal.json|rename,renameat,renameat2
amounts complete, not named|quant method.json cal.json sample.dat --csv amounts.csv|fsync
amounts named beside their target|quant method.json cal.json sample.dat --csv amounts.csv|linkat
amounts being renamed|quant method.json cal.json sample.dat --csv amounts.csv|rename,renameat,renameat2
CASES

# A kill that no handler sees, as the rename begins, leaves the name beside the target; the
# next write of that target removes it, since its process is gone.
printf 'old' > out.csv
traced -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:signal=SIGKILL:when=1 "$cli" report s.dat --csv out.csv 2> "$err"
[ "$?" = 137 ] || fail "not killed at the rename: $(cat "$err")"
[ "$(cat out.csv)" = old ] || fail "the kill replaced out.csv"
ls -A | grep -q '^out\.csv\.tmp[0-9]*-[0-9]*$' || fail "no name was left to sweep: $(ls -A)"
"$cli" report s.dat --csv out.csv 2> "$err" || fail "the next report: $(cat "$err")"
ls -A | grep -q '^out\.csv\.' && fail "the next write left $(ls -A)"
grep -q '^s.dat,0,1,' out.csv || fail "the next report wrote $(cat out.csv)"
rm -f out.csv

# Several outputs, the third rename failing: the first (replacing r.txt) and the second (a new
# p.dat) are undone, and the message says so; when putting r.txt back fails too, the message
# names it and where its old contents are, and that file holds them.
printf 'old report' > r.txt
printf 'old table' > t.csv
before=$(state)
# Before, the first two stayed replaced and the message named only t.csv.
traced -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:error=EIO:when=3 \
    "$cli" report s.dat --report r.txt --processed p.dat --csv t.csv > /dev/null 2> "$err"
status=$?
[ "$status" = 1 ] || fail "a failed rename: exit status $status: $(cat "$err")"
[ "$(cat "$err")" = "quorvex-cli: t.csv: cannot put it in place: Input/output error; nothing was replaced" ] ||
    fail "a failed rename: $(cat "$err")"
[ "$(state)" = "$before" ] || fail "a failed rename left $(ls -A)"
traced -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:error=EIO:when=3+ \
    "$cli" report s.dat --report r.txt --processed p.dat --csv t.csv > /dev/null 2> "$err"
status=$?
[ "$status" = 1 ] || fail "a failed rename undone in part: exit status $status: $(cat "$err")"
kept=$(sed -n 's/^quorvex-cli: t\.csv: cannot put it in place: Input\/output error; r\.txt was replaced (its old contents are in \(.*\))$/\1/p' "$err")
[ -n "$kept" ] && [ "$(cat "$kept")" = "old report" ] || fail "a failed rename undone in part: $(cat "$err")"
grep -q '^2 peaks found$' r.txt || fail "r.txt is not the new report: $(cat r.txt)"
[ "$(cat t.csv)" = "old table" ] || fail "t.csv was replaced"
rm "$kept" r.txt t.csv
[ "$(ls -A | grep -vc '^\(s[123]\|sample\)\.dat\(\.json\)\?$\|^cal\.json$\|^method\.json$\|^default\.cfg$\|^s\.dat$')" = 0 ] ||
    fail "a failed rename undone in part left $(ls -A)"

# Beyond the file size limit the write fails with one line that says so, and the old file
# stays: before, SIGXFSZ ended the tool (exit status 153) and left its temporary file.
printf 'old' > big.pdf
before=$(state)
(ulimit -f 1 && exec "$cli" report s.dat --pdf big.pdf) > /dev/null 2> "$err"
status=$?
[ "$status" = 1 ] || fail "beyond the size limit: exit status $status: $(cat "$err")"
[ "$(cat "$err")" = "quorvex-cli: big.pdf: write failed: File too large (beyond the size limit of this process, ulimit -f, or of its file system)" ] ||
    fail "beyond the size limit: $(cat "$err")"
[ "$(state)" = "$before" ] || fail "beyond the size limit: left $(ls -A)"
echo PASS
