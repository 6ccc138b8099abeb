# quant.test.sh: the built quorvex-cli's calibrate and quant from the shell: their help names
# the formulas, the options parse as the help says, the outputs appear whole, and refusals are
# one line on stderr with nothing written.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
cd "$E2E_TMP" || fail "no scratch folder"

# A run of 900 rows at 0.1 s: alpha at 30 s (40 Hz per mg/L) and beta at 60 s (20 Hz per mg/L).
run()
{
    awk -v a="$2" -v b="$3" 'BEGIN { for (i = 0; i < 900; i++) { t = (i + 1) * 0.1
        v = 1000 + 4 * sin(3.14159265 * t / 90) + 40 * a * exp(-0.5 * ((t - 30) / 1.5) ^ 2)
        v += 20 * b * exp(-0.5 * ((t - 60) / 1.5) ^ 2)
        printf "%d\t%f\n", i, v } }' > "$1.dat"
    printf '%s\n' '{"format": "quorvex run record", "format_version": 1, "program": "quorvex 3.0",
 "start_utc": "", "sample_rate_hz": 11025, "channels": 1, "period_ms": 100, "points_avg": 1,
 "estimator": "spectral", "seconds_per_line": 0.1}' > "$1.dat.json"
}
cat > method.json <<'JSON'
{ "amount_unit": "mg/L", "response": "area", "model": "linear", "weighting": "1/x",
  "through_origin": false, "baseline_mode": "drift", "threshold": 1,
  "compounds": [ {"name": "alpha", "channel": 0, "retention_s": 30.0, "window_s": 2.5},
                 {"name": "beta",  "channel": 0, "retention_s": 60.0, "window_s": 2.5} ] }
JSON
for level in 1 2 3 4 5; do run "s$level" "$level" "$level"; done
run sample 2.5 9

"$cli" calibrate --help > help.txt || fail "calibrate --help failed"
for words in "ICH Q2" "Mandel" "ISO" "3.3 s0 / b" "uncentred R2" "DIN 32645" "internal_standard" \
    "FILE=AMOUNT" "significantly above 0"; do
    grep -q "$words" help.txt || fail "calibrate --help does not say $words"
done
"$cli" quant --help > help.txt || fail "quant --help failed"
for words in "ISO 8466-1" "Eurachem" "below_lod" "amount_low" "Student"; do
    grep -q "$words" help.txt || fail "quant --help does not say $words"
done

"$cli" calibrate method.json --standard s1.dat=1 --standard s2.dat=2 --standard s3.dat=3 \
    --standard s4.dat=4 --standard s5.dat=5 -o cal.json > table.txt 2> err.txt ||
    fail "calibrate: $(cat err.txt)"
[ -s err.txt ] && fail "calibrate printed: $(cat err.txt)"
grep -q '^alpha (channel 1): linear, weighting 1/x, response = ' table.txt || fail "table: $(cat table.txt)"
grep -q '"format": "quorvex calibration"' cal.json || fail "not a calibration file"
ls cal.json.* > /dev/null 2>&1 && fail "a temporary file was left"

"$cli" quant method.json cal.json sample.dat s3.dat --csv amounts.csv 2> err.txt || fail "quant: $(cat err.txt)"
[ "$(head -1 amounts.csv)" = "file,compound,channel,retention_s,response,amount,amount_low,amount_high,unit,flag,type,nominal,replicates,replicate_sd,model,weighting,confidence,dof,decision_limit,lod,loq,limits" ] ||
    fail "header: $(head -1 amounts.csv)"
[ "$(wc -l < amounts.csv)" = 5 ] || fail "lines: $(cat amounts.csv)"
grep -q '^sample.dat,alpha,0,30.0*,[0-9.]*,2.[45][0-9]*,[0-9.]*,[0-9.]*,mg/L,ok,unknown,,1,,linear,1/x,0.95,3,,[0-9.e-]*,[0-9.e-]*,ich_fit$' amounts.csv ||
    fail "alpha: $(cat amounts.csv)"
grep -q '^sample.dat,beta,0,.*,mg/L,above_range,unknown,' amounts.csv || fail "beta: $(cat amounts.csv)"
"$cli" quant method.json cal.json sample.dat > out.csv || fail "quant to stdout"
cmp -s out.csv <(head -3 amounts.csv) || fail "stdout differs: $(cat out.csv)"

# Refusals: one line, exit 1, nothing written.
sed 's/"1\/x"/"1\/y"/' method.json > bad.json
"$cli" calibrate bad.json --standard s1.dat=1 --standard s2.dat=2 --standard s3.dat=3 -o new.json 2> err.txt &&
    fail "a bad method was taken"
[ "$(cat err.txt)" = 'quorvex-cli: bad.json: weighting: must be "none", "1/x" or "1/x2"' ] || fail "bad method: $(cat err.txt)"
"$cli" calibrate method.json --standard s1.dat=1 --standard gone.dat=2 --standard s3.dat=3 -o new.json 2> err.txt &&
    fail "a missing standard was taken"
[ "$(cat err.txt)" = "quorvex-cli: gone.dat: No such file or directory" ] || fail "missing: $(cat err.txt)"
# One recording given as two standards of one level, by its name, another name and a link:
# it would fit with no scatter at all (a residual SD of 1e-13, an lod of 1e-15).
ln -s s1.dat link.dat
cp s1.dat.json link.dat.json
for again in s1.dat ./s1.dat link.dat; do
    "$cli" calibrate method.json --standard s1.dat=1 --standard $again=1 --standard s3.dat=3 \
        -o new.json > out.txt 2> err.txt && fail "$again was taken as a second standard"
    [ "$(cat err.txt)" = "quorvex-cli: $again: the same file as the standard s1.dat=1" ] ||
        fail "$again as a second standard: $(cat err.txt)"
done
"$cli" calibrate method.json --standard s1.dat=1 -o new.json 2> err.txt && fail "one standard was taken"
[ "$(wc -l < err.txt)" = 1 ] || fail "not one line: $(cat err.txt)"
"$cli" calibrate method.json --standard s1.dat=1 2> err.txt && fail "calibrate without -o"
[ -e new.json ] && fail "a refused calibrate wrote its file"
"$cli" quant method.json cal.json sample.dat --csv sample.dat 2> err.txt && fail "quant over its input"
[ "$(cat err.txt)" = "quorvex-cli: sample.dat: the same file as the input sample.dat; nothing was written" ] ||
    fail "over input: $(cat err.txt)"
head -c 5 sample.dat | grep -q '^0' || fail "the input was touched"
"$cli" report sample.dat --method method.json --pdf p.pdf 2> err.txt && fail "--method without --calibration"
[ -e p.pdf ] && fail "a refused report wrote its PDF"
"$cli" report sample.dat --method method.json --calibration cal.json --pdf p.pdf 2> err.txt ||
    fail "report with amounts: $(cat err.txt)"
[ "$(head -c 5 p.pdf)" = "%PDF-" ] || fail "not a PDF"
# The document names the method and the calibration by their SHA-256, that of the bytes read
# when they come through a pipe (before, the pipe was read again for it, empty by then: the
# SHA-256 of nothing).
pdftotext -layout p.pdf p.txt || fail "pdftotext"
for f in method.json cal.json; do
    tr -s " \n" "  " < p.txt | grep -q "$f (SHA-256 $(sha256sum $f | cut -c1-64))" ||
        fail "the PDF does not name $f: $(cat p.txt)"
done
"$cli" report sample.dat --method <(cat method.json) --calibration <(cat cal.json) --pdf piped.pdf 2> err.txt ||
    fail "report with the method and calibration through pipes: $(cat err.txt)"
pdftotext -layout piped.pdf - | tr -s " \n" "  " > p.txt
for f in method.json cal.json; do
    grep -q "/dev/fd/[0-9]* (SHA-256 $(sha256sum $f | cut -c1-64))" p.txt || fail "the PDF names $f through a pipe: $(cat p.txt)"
done
rm piped.pdf p.txt
# A run that comes through a pipe has no size and SHA-256 to give once it is read: a result of
# it is refused (before, it named its run by the SHA-256 of nothing).
"$cli" batch method.json <(cat s1.dat) --integrate-only --seconds-per-line 0.1 -o piped.result 2> err.txt &&
    fail "a result of a run through a pipe was made: $(cat piped.result)"
grep -qx "quorvex-cli: /dev/fd/[0-9]*: not a regular file: a stream gives its bytes once, so its size and SHA-256 cannot be taken" err.txt ||
    fail "a result of a run through a pipe: $(cat err.txt)"
[ -e piped.result ] && fail "a refused result was written"

# Methods, calibrations and outputs a careless or hostile user gives: one line, exit status 1,
# nothing written. Before, a device grew memory without end, a name that is not UTF-8 aborted
# calibrate (SIGABRT), a key given twice was taken at its last value, an output over a run
# record replaced it, and one where a run's times file or record would lie was written there
# (and taken for the run's times, or passed over with a note, by the next command).
standards="--standard s1.dat=1 --standard s2.dat=2 --standard s3.dat=3"
latin=$(printf 'St\344rke')
cp s1.dat "$latin.dat"
cp s1.dat.json "$latin.dat.json"
cp method.json "$latin.json"
cp sample.dat bare.dat # without a run record
{ cat method.json; head -c $((16 << 20)) /dev/zero | tr '\0' ' '; } > huge.json
sed 's/"window_s": 2.5}/"window_s": 2.5, "window_s": 5}/' method.json > twice.json
sed 's/"threshold": 1,/"threshold": 1, "threshold": 1,/' cal.json > twice-cal.json
sed 's/"threshold": 1,/"threshold": 1, "drift_period_s": 30,/' method.json > slower.json
mkfifo fifo.json
ln -s sample.dat.json record-link.csv
# What the folder holds but the tool's messages and output (err.txt and out.txt).
state()
{
    ls -A | grep -vx 'err.txt\|out.txt' | sort | tr '\n' ' '
    md5sum $(find . -maxdepth 1 -type f ! -name huge.json ! -name err.txt ! -name out.txt | sort)
}
expect_refusals <<CASES
a method that never ends|calibrate /dev/zero $standards -o new.json|quorvex-cli: /dev/zero: a device, not a regular file
a calibration of random bytes|quant method.json /dev/urandom sample.dat|quorvex-cli: /dev/urandom: a device, not a regular file
a sequence that never ends|calibrate method.json --sequence /dev/zero -o new.json|quorvex-cli: /dev/zero: a device, not a regular file
a method larger than any|calibrate huge.json $standards -o new.json|quorvex-cli: huge.json: larger than 16 MiB, more than a method file holds
a FIFO without a writer as calibration|quant method.json fifo.json sample.dat|quorvex-cli: fifo.json: not a calibration file of this program
a key twice in the method|calibrate twice.json $standards -o new.json|quorvex-cli: twice.json: compound 1: window_s: given twice
a key twice in the calibration|quant method.json twice-cal.json sample.dat|quorvex-cli: twice-cal.json: method: threshold: given twice
another drift period|quant slower.json cal.json sample.dat|quorvex-cli: cal.json: was made with another method: its drift_period_s is "automatic", the method's 30.0
a standard's name not UTF-8|calibrate method.json --standard $latin.dat=1 --standard s2.dat=2 --standard s3.dat=3 -o new.json|quorvex-cli: $latin.dat: the name is not UTF-8, and the calibration would keep another name for it; rename the file
a calibration over a standard's run record|calibrate method.json $standards -o s1.dat.json|quorvex-cli: s1.dat.json: the same file as the input s1.dat.json (the run record of s1.dat); nothing was written
amounts over a sample's run record|quant method.json cal.json sample.dat --csv sample.dat.json|quorvex-cli: sample.dat.json: the same file as the input sample.dat.json (the run record of sample.dat); nothing was written
amounts over a run record through a link|quant method.json cal.json sample.dat --csv record-link.csv|quorvex-cli: record-link.csv: the same file as the input sample.dat.json (the run record of sample.dat); nothing was written
a method's name not UTF-8|calibrate $latin.json $standards -o new.json|quorvex-cli: $latin.json: the name is not UTF-8, and the calibration would keep another name for it; rename the file
amounts where the sample's times file would lie|quant method.json cal.json sample.dat --csv sample-times.csv|quorvex-cli: sample-times.csv: the name of the input sample-times.csv (the times file of sample.dat); nothing was written
a calibration where a standard's times file would lie|calibrate method.json $standards -o s2-times.csv|quorvex-cli: s2-times.csv: the name of the input s2-times.csv (the times file of s2.dat); nothing was written
amounts where a run record would lie|quant method.json cal.json bare.dat --seconds-per-line 0.1 --csv bare.dat.json|quorvex-cli: bare.dat.json: the name of the input bare.dat.json (the run record of bare.dat); nothing was written
CASES
# A drift method that leaves its period out has it chosen from each run: one that states the
# shortest period chosen is another method, refused in one line; a method through a pipe is
# read once.
sed 's/"threshold": 1,/"threshold": 1, "drift_period_s": 20,/' method.json > stated.json
"$cli" quant stated.json cal.json sample.dat s3.dat > out.csv 2> err.txt &&
    fail "quant with a period stated took a calibration of one chosen: $(cat out.csv)"
[ "$(cat err.txt)" = "quorvex-cli: cal.json: was made with another method: its drift_period_s is \"automatic\", the method's 20.0" ] ||
    fail "quant with a period stated: $(cat err.txt)"
"$cli" quant <(cat method.json) cal.json sample.dat s3.dat > out.csv 2> err.txt ||
    fail "quant with the method through a pipe: $(cat err.txt)"
cmp -s out.csv amounts.csv || fail "quant with the method through a pipe: $(cat out.csv)"

# The runs' times as the command is told them: a run without a run record is refused, and goes
# with its log's times file (--times) or the seconds per line; several runs each take theirs.
run norec 2.5 3
rm norec.dat.json
awk 'BEGIN { print "index,utc,elapsed_ms"; for (i = 0; i < 900; i++)
    printf "%d,2026-01-01T00:00:%02d.000Z,%d\n", i, int((i + 1) / 10) % 60, (i + 1) * 100 }' > norec-log.csv
"$cli" quant method.json cal.json norec.dat 2> err.txt > /dev/null && fail "a run without times was taken"
[ "$(wc -l < err.txt)" = 1 ] && grep -q "retention windows need" err.txt || fail "no times: $(cat err.txt)"
"$cli" quant method.json cal.json norec.dat --times norec-log.csv --csv by-times.csv 2> err.txt ||
    fail "--times: $(cat err.txt)"
grep -q '^norec.dat,alpha,0,30.0*,[0-9.]*,2.[45][0-9]*,' by-times.csv || fail "by its times: $(cat by-times.csv)"
"$cli" quant method.json cal.json norec.dat --seconds-per-line 0.1 --csv by-seconds.csv 2> err.txt ||
    fail "--seconds-per-line: $(cat err.txt)"
cmp -s by-times.csv by-seconds.csv || fail "its times file and its interval time it differently"
"$cli" quant method.json cal.json norec.dat sample.dat --times norec.dat=norec-log.csv > two.csv 2> err.txt ||
    fail "RUN=TIMES: $(cat err.txt)"
[ "$(wc -l < two.csv)" = 5 ] || fail "two runs: $(cat two.csv)"
for bad in "norec-log.csv" "gone.dat=norec-log.csv"; do
    "$cli" quant method.json cal.json norec.dat sample.dat --times "$bad" > /dev/null 2> err.txt &&
        fail "--times $bad was taken"
    [ "$(wc -l < err.txt)" = 1 ] || fail "--times $bad: $(cat err.txt)"
done
"$cli" calibrate method.json --standard s1.dat=1 --standard s2.dat=2 --standard s3.dat=3 \
    --standard s4.dat=4 --standard s5.dat=5 --times s3.dat=norec-log.csv -o cal-times.json > /dev/null 2> err.txt ||
    fail "calibrate --times: $(cat err.txt)"
[ "$(grep -c '"file": "s3.dat"' cal-times.json)" = 2 ] || fail "calibrate --times: $(cat cal-times.json)"
"$cli" batch method.json norec.dat --integrate-only --times norec-log.csv -o norec.result 2> err.txt ||
    fail "batch --integrate-only --times: $(cat err.txt)"
grep -q '"found": true' norec.result || fail "the result: $(cat norec.result)"
# Into the tool's own standard output by name (/dev/stdout, /dev/fd/1): appended where the
# shell appends, in the same file, exactly what "-" writes there (before, a new file replaced
# acc.out, and calibrate's table of the curves followed the calibration into it).
for args in "quant method.json cal.json sample.dat s3.dat --csv" "calibrate method.json $standards -o"; do
    # shellcheck disable=SC2086 # words without spaces
    "$cli" $args - > expected.out 2> err.txt || fail "$args -: $(cat err.txt)"
    grep -q '^sample.dat,alpha,\|"format": "quorvex calibration"' expected.out ||
        fail "$args - wrote $(head -c 200 expected.out)"
    for out in /dev/stdout /dev/fd/1; do
        printf 'HEAD\n' > acc.out
        inode=$(stat -c %i acc.out)
        # shellcheck disable=SC2086 # words without spaces
        "$cli" $args "$out" >> acc.out 2> err.txt || fail "$args $out: $(cat err.txt)"
        [ "$(stat -c %i acc.out)" = "$inode" ] && [ "$(head -n 1 acc.out)" = HEAD ] ||
            fail "$args $out >> acc.out replaced the file: $(head -n 2 acc.out)"
        tail -n +2 acc.out | cmp -s - expected.out || fail "$args $out wrote $(tail -n +2 acc.out | tail -c 300)"
    done
done
rm -f acc.out expected.out
exit 0
