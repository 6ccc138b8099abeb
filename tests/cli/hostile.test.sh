# hostile.test.sh: quorvex-cli given what a careless or hostile user gives it: outputs whose
# derived names (the run record RAW.json, the note beside processed data) land on an input or
# on another output, sidecars that would land beside a stream, and record names held by a FIFO.
# The answer is the sound result, or one line, exit status 1 and nothing written; numbers near
# the top of the float range give numbers or that one line, never inf or nan.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
data=$QUORVEX_TEST_DATA
cd "$E2E_TMP" || fail "no scratch folder"
printf 'peak_threshold 10\nperiod 250\npoints_avg 1\n' > default.cfg
cp "$data/cli_worked_example.dat" s.dat
cp s.dat data.json
cat > s.dat.json <<'JSON'
{"format": "quorvex run record", "format_version": 1, "program": "quorvex test",
 "start_utc": "2024-05-01T12:00:00.000Z", "sample_rate_hz": 22050.0, "channels": 1,
 "period_ms": 500, "points_avg": 1, "estimator": "autocorrelation", "seconds_per_line": 0.5}
JSON
printf 'index,utc,elapsed_ms\n' > t.csv
for i in 0 1 2 3 4 5 6; do printf '%d,2024-05-01T12:00:0%d.000Z,%d\n' $i $i $((i * 500 + 500)); done >> t.csv
sox -q -D -n -r 22050 -c 1 -b 16 tone.wav synth 1 sine 700 vol 0.5 || fail "sox could not make the tone"
cp tone.wav rec.json
# Kept audio of a run "take" with the blocks it measured and its record, for measure --like.
sox -q -D -n -r 22050 -c 1 -b 16 take.flac synth 1 sine 700 vol 0.5 || fail "sox could not make take.flac"
{ echo "event,first_frame,frames"; for i in 0 1 2 3 4; do echo "measure,$((i * 4410)),4410"; done; } > take.flac.blocks
sed 's/"seconds_per_line": 0.5/"seconds_per_line": 0.2, "audio_file": "take.flac"/; s/"period_ms": 500/"period_ms": 200/' s.dat.json > take.json
ln -s s.dat.json record-link.svg
mkfifo busy.dat.json
cp t.csv t-long.csv
printf '7,2024-05-01T12:00:07.000Z,4000\n' >> t-long.csv
printf '0\t440\n1\t1234567890123456789012345678901234567890\n2\t440\n' > huge.dat
awk 'BEGIN { for (i = 0; i < 7; i++) printf "%d\t%s\n", i, i % 3 ? "1" sprintf("%038d", 0) : "0" }' > big.dat
# 3e38: one row of it gives an area of 3e38 (whose single-precision sum overflows on the way),
# two rows 6e38; a second channel's offset of 3e38 takes its 3e38 to 6e38.
printf '0\t0\n1\t3%038d\n2\t0\n3\t0\n' 0 > apex.dat
printf '0\t0\n1\t3%038d\n2\t3%038d\n3\t0\n' 0 0 > wide.dat
printf '0\t3%038d\t1\n1\t3%038d\t1\n2\t0\t3%038d\n3\t0\t0\n' 0 0 0 > shifted.dat
state()
{
    ls -A | sort | tr '\n' ' '
    md5sum $(find . -maxdepth 1 -type f | sort)
}

# Refused with one line, exit 1, and nothing written or replaced: what | arguments | stderr.
# A FIFO at a record's name must not hang the tool.
expect_refusals <<'CASES'
a drift note over its input|report data.json --baseline-mode drift --processed data|quorvex-cli: data.json (the note beside data): the same file as the input data.json; nothing was written
a drift note over the peak table|report s.dat --baseline-mode drift --processed p.dat --csv p.dat.json|quorvex-cli: p.dat.json: the same file as the output p.dat.json (the note beside p.dat); nothing was written
a peak table over the run record|report s.dat --csv s.dat.json|quorvex-cli: s.dat.json: the same file as the input s.dat.json (the run record of s.dat); nothing was written
a peak table over the times file|report s.dat --csv t.csv --times t.csv|quorvex-cli: t.csv: the same file as the input t.csv; nothing was written
a peak table where the times file would lie|report s.dat --csv s-times.csv|quorvex-cli: s-times.csv: the name of the input s-times.csv (the times file of s.dat); nothing was written
a plot where a run record would lie|plot apex.dat --format svg -o apex.dat.json|quorvex-cli: apex.dat.json: the name of the input apex.dat.json (the run record of apex.dat); nothing was written
a measured record over the recording|measure rec.json -o rec|quorvex-cli: rec.json (the run record of rec): the same file as the input rec.json; nothing was written
a measured record over the record --like reads|measure take.flac --like take -o take|quorvex-cli: take.json (the run record of take): the same file as the input take.json (the run record of take); nothing was written
measured lines over the record --like reads|measure take.flac --like take -o take.json|quorvex-cli: take.json: the same file as the input take.json (the run record of take); nothing was written
measured lines over the blocks --like reads|measure take.flac --like take -o take.flac.blocks|quorvex-cli: take.flac.blocks: the same file as the input take.flac.blocks; nothing was written
a FIFO at the measured record's name|measure tone.wav -o busy.dat|quorvex-cli: busy.dat.json (the run record of busy.dat): not a regular file; nothing was written
an export over the run record|export s.dat --andi s.dat.json|quorvex-cli: s.dat.json: the same file as the input s.dat.json (the run record of s.dat); nothing was written
a plot over the run record through a link|plot s.dat -o record-link.svg|quorvex-cli: record-link.svg: the same file as the input s.dat.json (the run record of s.dat); nothing was written
log times over the log's record|log r.dat --times r.dat.json --points 1|quorvex-cli: r.dat.json: the same file as the output r.dat.json (the run record of r.dat); nothing was written
log times over the raw data|log r.dat --times r.dat --points 1|quorvex-cli: r.dat: the same file as the output r.dat; nothing was written
a FIFO at the log's record name|log busy.dat --points 1|quorvex-cli: busy.dat.json (the run record of busy.dat): not a regular file; nothing was written
a number beyond a float checked|check huge.dat|quorvex-cli: huge.dat: line 2 holds a number beyond what a single-precision value holds (3.4e38)
a number beyond a float reported|report huge.dat --csv h.csv --processed h.dat|quorvex-cli: huge.dat: line 2 holds a number beyond what a single-precision value holds (3.4e38)
an area beyond a float reported|report wide.dat --baseline 0 --csv w.csv --report w.txt --processed w.dat|quorvex-cli: wide.dat: peak 1 of channel 1 (rows 0-3): its area is beyond what a single-precision value holds (3.4e38)
an area beyond a float plotted|plot wide.dat --baseline 0 -o w.svg|quorvex-cli: wide.dat: peak 1 of channel 1 (rows 0-3): its area is beyond what a single-precision value holds (3.4e38)
an area beyond a float exported|export wide.dat --andi w.cdf --baseline 0 --seconds-per-line 1|quorvex-cli: wide.dat: peak 1 of channel 1 (rows 0-3): its area is beyond what a single-precision value holds (3.4e38)
an area in seconds beyond a float exported|export apex.dat --andi a.cdf --baseline 0 --seconds-per-line 2|quorvex-cli: a.cdf: the area of peak 1 is too large to hold (beyond what a single-precision value holds, 3.4e38)
a value the offset takes beyond a float|report shifted.dat --csv s2.csv --processed s2.dat|quorvex-cli: shifted.dat: row 2, channel 2: the processed value is beyond what a single-precision value holds (3.4e38)
the same above a drift baseline|report shifted.dat --baseline-mode drift --drift-lambda 100 --processed s2.dat|quorvex-cli: shifted.dat: row 2, channel 2: the processed value is beyond what a single-precision value holds (3.4e38)
a times file longer than the run|report s.dat --csv x.csv --times t-long.csv|quorvex-cli: t-long.csv: has times for 8 lines, the data file 7
a FIFO given as the times|report s.dat --csv x.csv --times busy.dat.json|quorvex-cli: busy.dat.json: a FIFO, not a regular file
a PDF of data through a stream|report /dev/stdin --pdf x.pdf|quorvex-cli: /dev/stdin: not a regular file: a PDF report names the bytes of its data file by their SHA-256, and a stream gives them only once; give the file itself
a PDF of data through a FIFO|report busy.dat.json --pdf x.pdf|quorvex-cli: busy.dat.json: not a regular file: a PDF report names the bytes of its data file by their SHA-256, and a stream gives them only once; give the file itself
a device given as the times|plot s.dat -o x.svg --times /dev/zero|quorvex-cli: /dev/zero: a device, not a regular file
CASES

# Near the top of the float range every number that is written stays a number: areas whose sum
# leaves the range in single precision, a channel's total of such areas (held in double, so each
# peak keeps its share), the processed data (which check passes) and the ANDI file.
"$cli" report big.dat --baseline 0 --csv big.csv --report big.txt --processed big-p.dat 2> err.txt ||
    fail "areas near the float maximum: $(cat err.txt)"
"$cli" export big.dat --andi big.cdf --baseline 0 --seconds-per-line 1 2> err.txt ||
    fail "an export near the float maximum: $(cat err.txt)"
"$cli" report apex.dat --baseline 0 --csv apex.csv --report apex.txt 2> err.txt ||
    fail "an apex near the float maximum: $(cat err.txt)"
grep -il 'inf\|nan\|n/a' big.csv big.txt big-p.dat apex.csv apex.txt && fail "a number that is not one"
[ "$(cut -d, -f9,10 big.csv | tail -n +2 | tr '\n' ' ')" = "199999993605713849301312521538346418176.000000,50.000000 199999993605713849301312521538346418176.000000,50.000000 " ] ||
    fail "areas and shares near the float maximum: $(cat big.csv)"
[ "$(cut -d, -f9,10 apex.csv | tail -n 1)" = "300000000549775575777803994281145270272.000000,100.000000" ] ||
    fail "an area whose sum overflowed on the way: $(cat apex.csv)"
"$cli" check big-p.dat > /dev/null 2> err.txt || fail "the processed data near the float maximum: $(cat err.txt)"
ncdump -v peak_area_percent big.cdf | grep -q 'peak_area_percent = 50, 50 ;' ||
    fail "the ANDI shares: $(ncdump -v peak_area_percent big.cdf | tail -3)"
rm -f big.csv big.txt big-p.dat big.cdf apex.csv apex.txt err.txt

# A run record whose numbers the options would refuse is ignored with one note, whatever the
# command: before, 1e306 seconds a line made the times of 300 rows infinite, and plot loop
# until memory ran out.
awk 'BEGIN { for (i = 0; i < 300; i++) printf "%d\t%d\n", i, 440 + i % 100 }' > far.dat
sed 's/"seconds_per_line": 0.5/"seconds_per_line": 1e306/' s.dat.json > far.dat.json
note="quorvex-cli: far.dat.json: the run record's seconds_per_line is outside 1e-9 to 1e9; no times in seconds
quorvex-cli: far.dat: channel 1, rows 200-299: still above the baseline where the selection ends (height 99.00 Hz), not reported as a peak"
for args in "plot far.dat -o far.svg" "report far.dat --csv far.csv"; do
    # shellcheck disable=SC2086 # words without spaces
    timeout 60 "$cli" $args 2> err.txt || fail "$args: $(cat err.txt)"
    [ "$(cat err.txt)" = "$note" ] || fail "$args: $(cat err.txt)"
done
# No seconds, and no area in seconds.
[ "$(sed 1d far.csv | cut -d, -f16-19,21 | sort -u)" = ",,,," ] ||
    fail "times from the ignored record: $(cat far.csv)"
rm -f far.* err.txt

# The drift baseline's stiffness: the stiffest accepted keeps the baseline under a sawtooth of
# 440-539 Hz on its floor, so no peak is taller than a tooth; a stiffer one is refused.
awk 'BEGIN { for (i = 0; i < 10000; i++) printf "%d\t%d\n", i, 440 + i % 100 }' > saw.dat
"$cli" report saw.dat --baseline-mode drift --drift-lambda 1e12 --threshold 50 --csv saw.csv 2> err.txt ||
    fail "the stiffest drift baseline: $(cat err.txt)"
awk -F, 'NR > 1 { n++; if ($7 > 99.5 || $7 < 90) bad = 1 } END { exit bad || n < 90 }' saw.csv ||
    fail "peaks above a stiff baseline: $(cut -d, -f7 saw.csv | sort -n | uniq -c | head)"
"$cli" report saw.dat --baseline-mode drift --drift-lambda 1e15 --csv saw.csv > out.txt 2> err.txt &&
    fail "a stiffness beyond the accepted range was taken"
grep -q -- '--drift-lambda' err.txt || fail "the refused stiffness: $(cat err.txt)"
rm -f saw.* out.txt err.txt

# Numbers on the command line that no comparison refuses (nan) or that the clock cannot hold
# are refused before anything starts: before, --duration nan logged without end and 1e10 ended
# at once with 0 lines and exit status 0. Every value the options refuse takes one line and exit
# status 1, as every other refusal (before: two lines, and exit status 105 or 109).
expect_refusals <<'CASES'
a duration of nan|log r.dat --duration nan|quorvex-cli: --duration: Value nan not in range 0.001 to 1e+09; see quorvex-cli log --help
a duration the clock cannot hold|log r.dat --duration 1e10|quorvex-cli: --duration: Value 1e10 not in range 0.001 to 1e+09; see quorvex-cli log --help
an infinite duration|log r.dat --duration inf|quorvex-cli: --duration: Value inf not in range 0.001 to 1e+09; see quorvex-cli log --help
nan seconds a line|report s.dat --csv x.csv --seconds-per-line nan|quorvex-cli: --seconds-per-line: Value nan not in range 1e-09 to 1e+09; see quorvex-cli report --help
a stiffness of nan|report s.dat --baseline-mode drift --drift-lambda nan|quorvex-cli: --drift-lambda: Value nan not in range 1e-06 to 1e+12; see quorvex-cli report --help
an asymmetry of nan|report s.dat --baseline-mode drift --drift-asymmetry nan|quorvex-cli: --drift-asymmetry: Value nan not in range 1e-09 to 0.4999; see quorvex-cli report --help
a row before the first|report s.dat --start -5|quorvex-cli: --start: Value -5 not in range 0 to 2147483647; see quorvex-cli report --help
a word for a number|report s.dat --threshold abc|quorvex-cli: Could not convert: --threshold = abc; see quorvex-cli report --help
an option of another command|report s.dat --duration 3|quorvex-cli: The following argument was not expected: --duration; see quorvex-cli report --help
an option without its value|report s.dat --csv|quorvex-cli: --csv: 1 required OUT missing; see quorvex-cli report --help
no command|--start 3|quorvex-cli: A subcommand is required; see quorvex-cli --help
CASES

# Beside a stream there is no sidecar: standard output, a FIFO and a link to /proc/self/fd/1
# get the data and no ".json" appears for them (as root, /dev/stdout.json would be a new file
# in /dev). The drift note and the measured run record are both tried.
mkfifo fifo
ln -s /proc/self/fd/1 stdout-link
"$cli" report s.dat --baseline-mode drift --processed expected.dat 2> err.txt || fail "drift: $(cat err.txt)"
[ -s expected.dat.json ] || fail "no note beside a regular file"
"$cli" measure tone.wav -o expected.raw 2> err.txt || fail "measure -o: $(cat err.txt)"
[ -s expected.raw.json ] || fail "no record beside a regular file"
while IFS='|' read -r what args expected; do
    for out in - fifo stdout-link; do
        rm -f got.txt
        if [ "$out" = fifo ]; then
            timeout 20 cat fifo > got.txt &
            reader=$!
            E2E_PIDS+=($reader)
            # shellcheck disable=SC2086 # words without spaces
            timeout 20 "$cli" $args $out 2> err.txt > /dev/null || fail "$what into $out: $(cat err.txt)"
            wait "$reader" || fail "$what: the FIFO's reader got no end of file"
        else
            # shellcheck disable=SC2086 # words without spaces
            timeout 20 "$cli" $args $out 2> err.txt | cat > got.txt
            [ "${PIPESTATUS[0]}" = 0 ] || fail "$what into $out: $(cat err.txt)"
        fi
        cmp -s got.txt "$expected" || fail "$what into $out: got $(head -c 200 got.txt)"
        [ -p fifo ] && [ -L stdout-link ] || fail "$what into $out replaced the node"
        ls -A | grep -q '^\(-\|fifo\|stdout-link\)\.json$' && fail "$what into $out left $(ls -A)"
    done
done <<'CASES'
processed data in drift mode|report s.dat --baseline-mode drift --processed|expected.dat
measured lines|measure tone.wav -o|expected.raw
CASES
# An output named for the tool's standard output (/dev/stdout, /dev/fd/1, /proc/self/fd/1) is
# written through that descriptor, wherever it points: after what a file appended to with >>
# held, in that same file (same inode), and with no ".json" beside it (as root, before, the drift
# note and the measured record made /dev/stdout.json; the outputs replaced the file, HEAD lost).
"$cli" report s.dat --csv expected.csv 2> err.txt || fail "report --csv: $(cat err.txt)"
"$cli" plot s.dat -o expected.svg 2> err.txt || fail "plot: $(cat err.txt)"
dev_json_before=$(ls /dev/*.json 2> /dev/null)
while IFS='|' read -r what args expected; do
    for out in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
        printf 'HEAD\n' > acc.out
        inode=$(stat -c %i acc.out)
        # shellcheck disable=SC2086 # words without spaces
        "$cli" $args "$out" >> acc.out 2> err.txt || fail "$what into $out: $(cat err.txt)"
        [ "$(stat -c %i acc.out)" = "$inode" ] || fail "$what into $out >> acc.out: a new file took its place"
        [ "$(head -n 1 acc.out)" = HEAD ] || fail "$what into $out >> acc.out lost what it held"
        case $expected in
        %PDF) [ "$(tail -n +2 acc.out | head -c 5)" = %PDF- ] && tail -c 6 acc.out | grep -q '%%EOF' ;;
        *) tail -n +2 acc.out | cmp -s - "$expected" ;;
        esac || fail "$what into $out: $(tail -n +2 acc.out | head -c 200)"
        ls -A | grep -q '^acc\.out\.' && fail "$what into $out left $(ls -A)"
    done
done <<'CASES'
a peak table|report s.dat --csv|expected.csv
processed data in drift mode, and its note|report s.dat --baseline-mode drift --processed|expected.dat
a PDF report|report s.dat --pdf|%PDF
measured lines, and their run record|measure tone.wav -o|expected.raw
a plot|plot s.dat --format svg -o|expected.svg
CASES
[ "$(ls /dev/*.json 2> /dev/null)" = "$dev_json_before" ] || fail "a file was made in /dev: $(ls /dev/*.json)"
rm -f acc.out expected.csv expected.svg err.txt

# plot -o - writes to standard output like every other output: SVG, or what --format says; so
# does a name of the tool's standard output, whose name tells no format either (before,
# /dev/stdout was refused for want of an extension).
for out in - /dev/stdout /dev/fd/1 /proc/self/fd/1; do
    "$cli" plot s.dat -o "$out" 2> err.txt > got.svg || fail "plot -o $out: $(cat err.txt)"
    grep -q '<svg' got.svg || fail "plot -o $out wrote $(head -c 100 got.svg)"
    "$cli" plot s.dat -o "$out" --format png 2> err.txt | head -c 8 | od -An -tx1 | tr -d ' \n' > got.txt
    [ "$(cat got.txt)" = 89504e470d0a1a0a ] || fail "plot -o $out --format png: $(cat got.txt) $(cat err.txt)"
done
[ "$(ls -A | grep -c '^-')" = 0 ] || fail "plot -o - made a file: $(ls -A)"
rm -f got.svg got.txt

# A data file whose name is not UTF-8 ("St\xe4rke.dat", Latin-1) is drawn and filed like any
# other: the PDF names it with U+FFFD for the byte a drawing takes only as UTF-8, beside the
# SHA-256 of its bytes, and every plot format is drawn. Before, each was refused with "input
# string not valid UTF-8", in a line naming the output.
latin1=$'St\xe4rke.dat'
cp s.dat "$latin1"
"$cli" report "$latin1" --pdf latin1.pdf 2> err.txt || fail "a PDF of a Latin-1 name: $(cat err.txt)"
pdftotext latin1.pdf - | grep -qF "St$(printf '\xef\xbf\xbd')rke.dat" ||
    fail "the PDF's name of the data file: $(pdftotext latin1.pdf - | head -n 5)"
pdftotext latin1.pdf - | grep -q "$(sha256sum < s.dat | cut -c1-64)" || fail "the PDF's SHA-256"
for format in svg png pdf; do
    "$cli" plot "$latin1" -o "latin1.$format" 2> err.txt || fail "a $format plot of a Latin-1 name: $(cat err.txt)"
    [ -s "latin1.$format" ] || fail "no $format plot of a Latin-1 name"
done
rm -f "$latin1" latin1.* err.txt

# A data file that comes through a pipe, a process substitution or a named FIFO gives its bytes
# once: it is read once, so the check and the loader see every line (not "valid, 0 rows"), and
# nothing waits for a second writer that never comes. Each way: the check, and the report.
"$cli" report s.dat --report - > expected-report.txt || fail "report of s.dat"
printf '0\t1\t2\n1\t1\n' > bad.dat
"$cli" check bad.dat > /dev/null 2> expected-bad.txt && fail "bad.dat passed the check"
mkfifo data-fifo
# from WAY FILE ARGS...: runs the tool on FILE's bytes coming the way WAY says; FILE names the
# stream in the tool's messages as $name.
from()
{
    local way=$1 file=$2
    shift 2
    case $way in
    pipe) name=/dev/stdin; cat "$file" | timeout 20 "$cli" "$@" /dev/stdin ;;
    substitution) name=$(echo <(true)); timeout 20 "$cli" "$@" <(cat "$file") ;;
    fifo)
        name=data-fifo
        (cat "$file" > data-fifo) &
        E2E_PIDS+=($!)
        timeout 20 "$cli" "$@" data-fifo
        ;;
    esac
}
for way in pipe substitution fifo; do
    from $way s.dat check > out.txt 2> err.txt || fail "check through a $way: $(cat err.txt)"
    [ "$(cat out.txt)" = "$name: valid, 7 rows, 1 channel, 0 findings" ] ||
        fail "check through a $way: $(cat out.txt)"
    [ -s err.txt ] && fail "check through a $way said $(cat err.txt)"
    from $way s.dat report --report - > out.txt 2> err.txt || fail "report through a $way: $(cat err.txt)"
    cmp -s out.txt expected-report.txt || fail "report through a $way: $(cat out.txt)"
    from $way bad.dat check > out.txt 2> err.txt && fail "a bad file through a $way passed"
    [ "$(cat err.txt)" = "$(sed "s|bad\.dat|$name|" expected-bad.txt)" ] ||
        fail "a bad file through a $way: $(cat err.txt)"
done
# The settings file: none at all is no fault and the tool says nothing (scripts read any line on
# stderr as trouble); a folder or a FIFO in its place is told in one line and the defaults are
# used, without waiting for a writer; a wrong one still prints its diagnostics.
mkdir settings
cp s.dat tone.wav settings/
cd settings || fail "no settings folder"
while IFS='|' read -r what make expected; do
    rm -rf default.cfg
    eval "$make"
    for args in "report s.dat --report r.txt" "measure tone.wav"; do
        # shellcheck disable=SC2086 # words without spaces
        timeout 20 "$cli" $args > /dev/null 2> err.txt || fail "$what, $args: $(cat err.txt)"
        [ "$(cat err.txt)" = "$(printf '%b' "$expected")" ] || fail "$what, $args: $(cat err.txt)"
    done
done <<'CASES'
no default.cfg|true|
default.cfg a folder|mkdir default.cfg|quorvex-cli: default.cfg: Is a directory; the default settings are used
default.cfg a FIFO|mkfifo default.cfg|quorvex-cli: default.cfg: not a regular file; the default settings are used
a wrong default.cfg|printf 'period x\n' > default.cfg|Error: invalid value for period "x".\nPeriod must be an integer greater than 0.  Example: 250\nPrevious or default value (100) will be used.
CASES
# Settings whose lines would hold no reading are refused before anything is recorded: a period
# too short for the rate (before, period 1 at 22050 Hz logged lines of a few repeated values),
# and a rate above what the autocorrelation's lags read (before, 440 Hz at 192 kHz read as 483
# Hz, and at 384 kHz as 0 Hz); the spectral estimator reads that recording.
printf 'period 1\n' > default.cfg
timeout 20 "$cli" log p1.dat --points 2 2> err.txt && fail "a log at period 1 ran"
[ "$(cat err.txt)" = "quorvex-cli: default.cfg: at 22050 Hz a period of 1 ms gives measurements of 22 frames, fewer than the 1024 the estimator needs; the shortest period that works at this rate is 47 ms" ] ||
    fail "log at period 1: $(cat err.txt)"
[ -e p1.dat ] && fail "the refused log made p1.dat"
rm default.cfg
for rate in 192000 384000; do
    sox -q -D -n -r $rate -c 1 -b 16 high.wav synth 1 sine 440 vol 0.5 || fail "sox at $rate Hz"
    "$cli" measure high.wav --period 250 -o high.dat > out.txt 2> err.txt && fail "measure at $rate Hz ran"
    [ "$(cat err.txt)" = "quorvex-cli: high.wav: at $rate Hz the autocorrelation estimator reads only $((rate / 256))-20000 Hz (a tone's period must fit in 256 samples); use a rate of 48000 Hz or less, or the spectral estimator" ] ||
        fail "measure at $rate Hz: $(cat err.txt)"
    [ -e high.dat ] && fail "the refused measure made high.dat"
    "$cli" measure high.wav --period 250 --estimator spectral > high.dat 2> err.txt ||
        fail "spectral at $rate Hz: $(cat err.txt)"
    awk -F '\t' '$2 < 439.9 || $2 > 440.1 { bad = 1 } END { exit bad || NR < 3 }' high.dat ||
        fail "spectral at $rate Hz read $(head -3 high.dat)"
    rm high.dat
done
cd .. || fail "no way back"
echo PASS
