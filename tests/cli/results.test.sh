# results.test.sh: the built quorvex-cli's outputs for other tools: times in the peak table from
# the run record, a times file or --seconds-per-line; the drifting baseline; plot read back by
# xmllint and by its PNG header; export read back by ncdump; and failures that leave nothing.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
cd "$E2E_TMP" || fail "no scratch folder"
printf 'peak_threshold 30\n' > default.cfg

# Two channels, 400 rows: two Gaussian peaks on a baseline drifting from 1000 to 1040 Hz.
awk 'BEGIN { for (i = 0; i < 400; i++) {
    v = 1000 + 0.1 * i + 200 * exp(-0.5 * ((i - 100) / 8) ^ 2) + 120 * exp(-0.5 * ((i - 300) / 10) ^ 2)
    printf "%d\t%f\t%f\n", i, v, v + 2 } }' > run.dat
record='{"format": "quorvex run record", "format_version": 1, "program": "quorvex 3.0",
 "start_utc": "2024-05-01T12:00:00.000Z", "sample_rate_hz": 22050, "channels": 2,
 "period_ms": 100, "points_avg": 5, "estimator": "autocorrelation", "seconds_per_line": 0.5}'
printf '%s\n' "$record" > run.dat.json

for sub in plot export; do
    "$cli" "$sub" --help > help.txt || fail "$sub --help failed"
    grep -q "^Usage: .* $sub " help.txt || fail "$sub --help shows no usage"
    grep -q "Eilers and Boelens" help.txt || fail "$sub --help does not name the drift method"
done

# Times from the run record: row r at (r + 1) x 0.5 s; the drift peaks stand on the drift.
"$cli" report run.dat --baseline-mode drift --csv d.csv 2> err.txt || fail "drift report: $(cat err.txt)"
[ -s err.txt ] && fail "a report with a run record printed: $(cat err.txt)"
head -1 d.csv | grep -q ',start_s,apex_s,end_s,width_s,baseline_mode,area_hz_s,fit_rmse,plates,tailing,asymmetry,resolution,signal_to_noise,closed$' ||
    fail "csv header: $(head -1 d.csv)"
[ "$(wc -l < d.csv)" = 5 ] || fail "drift csv: $(cat d.csv)"
line=$(sed -n 2p d.csv)
case "$line" in
run.dat,0,1,*,,30,-2.000000,0,400,*,50.500000,*,drift,*,yes) ;;
*) fail "drift csv line: $line" ;;
esac
# The report text says so after its first line; constant mode is the report as before.
"$cli" report run.dat --baseline-mode drift | sed -n 2p | grep -q '^Baseline: drift, asymmetric' ||
    fail "the drift report does not say so"
"$cli" report run.dat > plain.txt && "$cli" report run.dat --baseline-mode constant > constant.txt ||
    fail "constant reports"
cmp -s plain.txt constant.txt || fail "constant mode changed the report"
grep -q Baseline constant.txt && fail "constant mode added a line"
"$cli" report run.dat --baseline-mode drift --processed p.dat || fail "drift processed data"
"$cli" check p.dat > /dev/null || fail "drift processed data fails the check"
grep -q '"baseline_mode": "drift"' p.dat.json || fail "the processed data does not say its mode"

# The PDF report: the file's name, size and SHA-256, the run record, and the peak table's
# areas as --csv gives them, read back by pdftotext; written with the other outputs or not at all.
"$cli" report run.dat --pdf r.pdf --csv r.csv 2> err.txt || fail "pdf report: $(cat err.txt)"
# The level baseline of the first row leaves the drift's last rows above it on both channels:
# told, and nothing else.
open_end="still above the baseline where the selection ends (height 39.90 Hz), not reported as a peak"
[ "$(cat err.txt)" = "quorvex-cli: run.dat: channel 1, rows 335-399: $open_end
quorvex-cli: run.dat: channel 2, rows 335-399: $open_end" ] || fail "the pdf report printed: $(cat err.txt)"
pdftotext -layout r.pdf r.txt || fail "pdftotext cannot read the report"
grep -q "$(sha256sum run.dat | cut -c1-64)" r.txt || fail "the pdf lacks the SHA-256: $(cat r.txt)"
grep -q "run.dat" r.txt && grep -q "$(wc -c < run.dat) bytes" r.txt || fail "the pdf lacks the file: $(cat r.txt)"
grep -q '2024-05-01T12:00:00.000Z' r.txt && grep -q '22050 Hz' r.txt || fail "the pdf lacks the record"
# Four peaks and the two open regions; the areas in Hz x s, the rows' times being known.
[ "$(wc -l < r.csv)" = 7 ] || fail "pdf report's peak table: $(cat r.csv)"
[ "$(head -1 r.csv | cut -d, -f21)" = area_hz_s ] || fail "csv header: $(head -1 r.csv)"
for area in $(tail -n +2 r.csv | cut -d, -f21); do
    grep -q " $(printf '%.2f' "$area") " r.txt || fail "the pdf lacks the area $area: $(cat r.txt)"
done
# Each page numbered out of them all, as many as the document has.
pages=$(pdfinfo r.pdf | sed -n 's/^Pages: *//p')
grep -q "Page 1 of $pages\$" r.txt && grep -q "Page $pages of $pages\$" r.txt ||
    fail "the pdf's page numbers ($pages pages): $(grep Page r.txt)"
pdftoppm -r 20 -gray r.pdf rendered || fail "pdftoppm cannot render the report"
rm -f rendered*
"$cli" report run.dat run.dat --pdf two.pdf 2> err.txt && fail "a pdf of two files was made"
[ "$(cat err.txt)" = "quorvex-cli: report: --report, --processed and --pdf take one FILE; --csv takes several" ] ||
    fail "two files: $(cat err.txt)"
cp run.dat kept.dat
"$cli" report run.dat --pdf run.dat 2> err.txt && fail "the pdf was written over its input"
cmp -s run.dat kept.dat || fail "the refused pdf changed its input"
"$cli" report run.dat --pdf missing/r.pdf --csv never.csv 2> err.txt && fail "a pdf into no folder"
[ -e never.csv ] && fail "a failed pdf left the other outputs"
[ -e two.pdf ] && fail "a refused pdf was written"
# A report of more peaks than a PDF lists (a comb of 10001 peaks) is refused in one line with
# nothing written, unless every peak is asked for.
awk 'BEGIN { for (i = 0; i <= 20002; i++) printf "%d\t%f\n", i, i % 2 ? 450 : 440 }' > comb.dat
"$cli" report comb.dat --baseline 440 --threshold 1 --pdf comb.pdf --csv comb.csv 2> err.txt &&
    fail "a pdf of 10001 peaks was made"
[ "$(cat err.txt)" = "quorvex-cli: comb.pdf: the report has 10001 peaks, more than the 10000 a PDF lists (they would take some 154 pages); nothing was written (--pdf-all-peaks lists them all)" ] ||
    fail "too many peaks: $(cat err.txt)"
[ -e comb.pdf ] || [ -e comb.csv ] && fail "a refused pdf left outputs"
"$cli" report comb.dat --baseline 440 --threshold 1 --pdf comb.pdf --pdf-all-peaks 2> err.txt ||
    fail "--pdf-all-peaks: $(cat err.txt)"
pdfinfo comb.pdf | grep -q '^Pages: *15[0-9]$' || fail "the pdf of every peak: $(pdfinfo comb.pdf)"
"$cli" report comb.dat --pdf-all-peaks 2> err.txt && fail "--pdf-all-peaks without --pdf"

# --seconds-per-line overrides the record; --times takes a log's measured times.
"$cli" report run.dat --csv s.csv --seconds-per-line 2 || fail "seconds per line"
sed -n 2p s.csv | grep -q ',202.000000,' || fail "--seconds-per-line not used: $(sed -n 2p s.csv)"
{ echo index,utc,elapsed_ms; awk 'BEGIN { for (i = 0; i < 400; i++) printf "%d,x,%d\n", i, 1000 * (i + 1) }'; } > times.csv
"$cli" report run.dat --csv t.csv --times times.csv || fail "times file"
sed -n 2p t.csv | grep -q ',101.000000,' || fail "--times not used: $(sed -n 2p t.csv)"
head -3 times.csv > short.csv
"$cli" report run.dat --csv u.csv --times short.csv 2> err.txt && fail "a short times file was taken"
[ "$(cat err.txt)" = "quorvex-cli: short.csv: has times for 2 lines, the data file 400" ] ||
    fail "short times file: $(cat err.txt)"
[ -e u.csv ] && fail "a failed report left its table"

# A broken or foreign record: no times, one note, everything else as before (a threshold above
# the drift's last rows, so that no region is left open to be told as well).
for broken in '{"format": "quorvex run rec' '{"name": "someone else"}'; do
    printf '%s' "$broken" > run.dat.json
    "$cli" report run.dat --threshold 45 --csv b.csv 2> err.txt || fail "a broken record stopped the report"
    [ "$(wc -l < err.txt)" = 1 ] || fail "not one note: $(cat err.txt)"
    grep -q '^quorvex-cli: run.dat.json: .*; no times in seconds$' err.txt || fail "note: $(cat err.txt)"
    sed -n 2p b.csv | grep -q ',,,,,constant,,,' || fail "times without a record: $(sed -n 2p b.csv)"
done
rm run.dat.json
"$cli" report run.dat --threshold 45 --csv b.csv 2> err.txt || fail "a missing record stopped the report"
[ "$(cat err.txt)" = "quorvex-cli: run.dat: no run record (run.dat.json); no times in seconds" ] ||
    fail "missing record note: $(cat err.txt)"
printf '%s\n' "$record" > run.dat.json

# Plot: XML that names every peak; a PNG of the asked size; a PDF.
"$cli" plot run.dat -o run.svg --baseline-mode drift 2> err.txt || fail "plot svg: $(cat err.txt)"
xmllint --noout run.svg || fail "the SVG is not XML"
for p in "channel 1 peak 1" "channel 1 peak 2" "channel 2 peak 1" "channel 2 peak 2"; do
    grep -q "$p: rows" run.svg || fail "the SVG does not name $p"
done
"$cli" plot run.dat -o run.png --image-width 640 --image-height 360 || fail "plot png"
[ "$(od -An -tx1 -j16 -N8 run.png | tr -d ' \n')" = 0000028000000168 ] || fail "PNG size"
"$cli" plot run.dat -o run.PDF || fail "plot pdf"
[ "$(head -c 5 run.PDF)" = "%PDF-" ] || fail "not a PDF"

# Export: read back by ncdump, with the peaks; and a run without peaks.
"$cli" export run.dat --andi run.cdf --baseline-mode drift --channel 1 || fail "export"
ncdump run.cdf > dump.txt || fail "ncdump cannot read the export"
grep -q ':detector_unit = "Hz"' dump.txt || fail "detector unit"
grep -q ':injection_date_time_stamp = "20240501120000+0000"' dump.txt || fail "injection time"
grep -q 'actual_sampling_interval = 0.5 ;' dump.txt || fail "sampling interval: $(grep interval dump.txt)"
grep -q 'peak_number = UNLIMITED ; // (2 currently)' dump.txt || fail "two peaks"
grep -q 'peak_retention_time = 50.5, 150.5 ;' dump.txt || fail "retention: $(grep retention_time dump.txt)"
"$cli" export run.dat --andi none.cdf --threshold 100000 || fail "export without peaks"
ncdump -h none.cdf | grep -q 'peak_number = UNLIMITED ; // (0 currently)' || fail "no peaks"

# measure -o: the lines it prints, in a file with its run record; report takes the times.
sox -q -D -n -r 22050 -c 1 -b 16 tone.wav synth 2 sine 700 vol 0.5 || fail "sox could not make the tone"
"$cli" measure tone.wav --period 250 --points-avg 2 > printed.dat || fail "measure to stdout"
"$cli" measure tone.wav --period 250 --points-avg 2 -o m.dat || fail "measure -o"
cmp -s printed.dat m.dat || fail "measure -o wrote other lines"
grep -q '"seconds_per_line": 0.5,' m.dat.json && grep -q "\"line_count\": $(wc -l < m.dat)," m.dat.json &&
    grep -q '"sample_rate_hz": 22050.0,' m.dat.json || fail "measure's run record: $(cat m.dat.json)"
"$cli" report m.dat --csv m.csv --threshold 100000 2> err.txt || fail "report on measured data"
[ -s err.txt ] && fail "measured data with its record: $(cat err.txt)"
"$cli" measure tone.wav -o missing/m.dat 2> err.txt && fail "measure into no folder succeeded"
[ "$(wc -l < err.txt)" = 1 ] || fail "not one message: $(cat err.txt)"

# Valleys: two overlapping peaks under 1 Hz of normal noise (awk's generator, a fixed seed) are
# two peaks a channel when only significant valleys split; every valley splits them into many.
awk 'BEGIN { srand(11); for (i = 0; i < 20000; i++) {
    s = 100 * exp(-0.5 * ((i - 8000) / 400) ^ 2) + 150 * exp(-0.5 * ((i - 10000) / 500) ^ 2)
    n1 = sqrt(-2 * log(1 - rand())) * cos(6.283185307 * rand())
    n2 = sqrt(-2 * log(1 - rand())) * cos(6.283185307 * rand())
    printf "%d\t%f\t%f\n", i, 440 + s + n1, 660 + s + n2 } }' > noisy.dat
"$cli" report noisy.dat --baseline 444 --threshold 10 --valleys significant --report sig.txt \
    --csv sig.csv 2> err.txt || fail "significant valleys: $(cat err.txt)"
[ "$(grep -c '^2 peaks found$' sig.txt)" = 2 ] || fail "significant valleys: $(cat sig.txt)"
sed -n 2p sig.txt | grep -Eq '^Valleys: significant, split only where deeper than 10 x the noise \(channel 0: (0\.9|1\.0)[0-9]* Hz, channel 1: (0\.9|1\.0)[0-9]* Hz\)$' ||
    fail "the valley rule's line: $(sed -n 2p sig.txt)"
[ "$(wc -l < sig.csv)" = 5 ] || fail "significant csv: $(cat sig.csv)"
"$cli" report noisy.dat --baseline 444 --threshold 10 --report all.txt || fail "every valley"
"$cli" report noisy.dat --baseline 444 --threshold 10 --valleys all --report all2.txt ||
    fail "--valleys all"
cmp -s all.txt all2.txt || fail "--valleys all is not the default"
grep -q Valleys all.txt && fail "the default report names a valley rule"
many=$(grep '^[0-9]* peaks found$' all.txt | head -1 | cut -d' ' -f1)
[ "$many" -gt 20 ] || fail "every valley split the noisy peaks only $many times"
"$cli" plot noisy.dat -o sig.svg --baseline 444 --valleys significant || fail "plot --valleys"
grep -q 'significant valleys only' sig.svg || fail "the plot does not state the valley rule"
"$cli" report noisy.dat --valleys some > /dev/null 2>&1 && fail "an unknown valley rule was taken"

# Failures: one message each, no file left.
rm run.dat.json
"$cli" export run.dat --andi x.cdf 2> err.txt && fail "export without times succeeded"
[ "$(cat err.txt)" = "quorvex-cli: run.dat: no run record (run.dat.json) to give the rows' times; give --seconds-per-line or --times" ] ||
    fail "no times: $(cat err.txt)"
"$cli" plot run.dat -o run.bmp 2> err.txt && fail "a .bmp plot succeeded"
grep -q '^quorvex-cli: run.bmp: the picture.s format follows its name' err.txt || fail "format: $(cat err.txt)"
"$cli" plot run.dat -o missing/run.svg 2> err.txt && fail "a plot into no folder succeeded"
[ "$(wc -l < err.txt)" = 1 ] || fail "not one message: $(cat err.txt)"
"$cli" export run.dat --andi /dev/full --seconds-per-line 1 2> err.txt && fail "a full disk took the export"
grep -q '^quorvex-cli: /dev/full: .*No space left on device' err.txt || fail "full disk: $(cat err.txt)"
awk 'BEGIN { for (i = 0; i < 10; i++) printf "%d\t%f\n", i, 440 }' > one.dat
"$cli" export one.dat --andi one.cdf --channel 1 --seconds-per-line 1 2> err.txt && fail "channel 1 of one"
[ "$(cat err.txt)" = "quorvex-cli: one.dat: has 1 channel; --channel counts from 0" ] || fail "channel: $(cat err.txt)"
"$cli" report run.dat --baseline-mode sideways > /dev/null 2>&1 && fail "an unknown baseline mode was taken"
for f in x.cdf run.bmp missing one.cdf u.csv; do [ -e "$f" ] && fail "$f was left behind"; done
ls | grep -q '\.......$' && fail "a temporary file was left: $(ls)"
echo PASS
