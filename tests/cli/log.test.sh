# log.test.sh: quorvex-cli log against a private PulseAudio server playing a known stereo tone:
# well-formed raw data lines near the tones, a sidecar whose times grow with the line index,
# the point limit, and Ctrl-C keeping every completed line.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
cd "$E2E_TMP" || fail "no scratch folder"
printf 'sample_rate 22050\nperiod 200\npoints_avg 1\n' > default.cfg
start_pulse
play_stereo_tone 60 600 1100 22050
stereo_player=${E2E_PIDS[-1]}
sleep 1.5 # paplay's stream reaches the monitor source only after a while

# Lines "<index>\t<Hz>[\t<Hz>]" counted from 0, on the tones once the input stream delivers
# (until then a channel keeps the 0 it started with, as in a collection; the stream can take
# two seconds to deliver here), and at least three lines on them.
check_lines()
{
    awk -F'\t' -v ch="$2" '
        NF != ch + 1 || $1 != NR - 1 || $1 !~ /^[0-9]+$/ { print "bad line " NR ": " $0; bad = 1 }
        !started && $2 == 0 { next }
        { started = 1; tuned++ }
        $2 < 591 || $2 > 609 { print "left off tone at " NR ": " $0; bad = 1 }
        ch == 2 && ($3 < 1083.5 || $3 > 1116.5) { print "right off tone at " NR ": " $0; bad = 1 }
        END { if (tuned < 3) { print "only " tuned " of " NR " lines on the tone"; bad = 1 }
              exit bad }' "$1"
}

"$cli" log run.dat --channels 2 --duration 3 --times times.csv 2> err.txt ||
    fail "log failed: $(cat err.txt)"
lines=$(wc -l < run.dat)
# 3 s at 200 ms: 15 ticks on an exact clock; each tick's own time adds to the interval.
[ "$lines" -ge 12 ] && [ "$lines" -le 15 ] || fail "3 s at 200 ms gave $lines lines"
check_lines run.dat 2 || fail "raw data: $(cat run.dat)"
grep -qvP '^\d+\t\d+\.\d{6}\t\d+\.\d{6}$' run.dat && fail "not the collection's format: $(cat run.dat)"
[ "$(head -n 1 times.csv)" = "index,utc,elapsed_ms,rms_dbfs_0,peak_dbfs_0,clipped_0,snr_db_0,valid_0,rms_dbfs_1,peak_dbfs_1,clipped_1,snr_db_1,valid_1" ] ||
    fail "sidecar header: $(head -n 1 times.csv)"
[ "$(($(wc -l < times.csv) - 1))" = "$lines" ] || fail "sidecar and data differ in length"
level='(-?[0-9]+\.[0-9]{2}|-inf|),(-?[0-9]+\.[0-9]{2}|-inf|),[0-9]+,(-?[0-9]+\.[0-9]{2}|inf|),[01]'
tail -n +2 times.csv | grep -qvE "^[0-9]+,[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z,[0-9]+,$level,$level\$" &&
    fail "sidecar lines: $(cat times.csv)"
# Indices from 0; times that grow with the index, about one period apart.
tail -n +2 times.csv | awk -F, '
    $1 != NR - 1 { bad = 1 }
    NR > 1 && ($3 <= last || $2 < lastUtc) { bad = 1 }
    $3 < 150 * NR || $3 > 200 * NR + 1500 { bad = 1 }
    { last = $3; lastUtc = $2 }
    END { exit bad }' || fail "sidecar times: $(cat times.csv)"
ls -A | grep -v '\.dat\.json$' | grep -q '\.dat\.\|\.csv\.' && fail "temporary files left: $(ls -A)"
# The run record beside it: how the lines were made, and at the end how many and why it ended.
grep -q '"format": "quorvex run record"' run.dat.json || fail "no run record: $(ls -A)"
grep -q '"channels": 2,' run.dat.json && grep -q '"period_ms": 200,' run.dat.json &&
    grep -q '"seconds_per_line": 0.2,' run.dat.json || fail "run record: $(cat run.dat.json)"
grep -q "\"line_count\": $lines," run.dat.json && grep -q '"stop_reason": "the limit was reached"' run.dat.json ||
    fail "end record: $(cat run.dat.json)"

# One channel: both inputs carry the same tone now.
kill "$stereo_player"
play_tone 60 600
sleep 1.5
"$cli" log twenty.dat --points 20 || fail "log --points failed"
[ "$(wc -l < twenty.dat)" = 20 ] || fail "--points 20 wrote $(wc -l < twenty.dat) lines"
check_lines twenty.dat 1 || fail "one-channel data: $(cat twenty.dat)"

# No limit: Ctrl-C (or SIGTERM) ends it with exit status 0 and the completed lines in place.
for signal in INT TERM; do
    "$cli" log stopped-$signal.dat 2> err.txt &
    pid=$!
    E2E_PIDS+=($pid)
    sleep 4
    kill -"$signal" "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "log did not stop on SIG$signal"
    wait "$pid"
    status=$?
    [ "$status" = 0 ] || fail "SIG$signal gave exit status $status: $(cat err.txt)"
    lines=$(wc -l < stopped-$signal.dat)
    [ "$lines" -ge 15 ] || fail "4 s at 200 ms kept $lines lines after SIG$signal"
    check_lines stopped-$signal.dat 1 || fail "data after SIG$signal: $(cat stopped-$signal.dat)"
    [ "$(tail -c 1 stopped-$signal.dat | od -An -c | tr -d ' ')" = '\n' ] || fail "a partial last line"
    ls -A | grep -v '\.dat\.json$' | grep -q 'stopped\.dat\.' && fail "temporary files left: $(ls -A)"
    grep -q '"stop_reason": "a stop was requested"' stopped-$signal.dat.json ||
        fail "end record after SIG$signal: $(cat stopped-$signal.dat.json)"
done

# Killed outright: the start record stays, with no end.
"$cli" log killed.dat 2> err.txt &
pid=$!
E2E_PIDS+=($pid)
for _ in $(seq 50); do [ -s killed.dat ] && break; sleep 0.1; done
sleep 0.5
kill -KILL "$pid"
wait "$pid" 2>/dev/null
grep -q '"seconds_per_line"' killed.dat.json || fail "a killed log left no start record"
grep -q '"line_count"' killed.dat.json && fail "a killed log claims an end: $(cat killed.dat.json)"

# A folder that does not exist: a one-line message and nothing recorded.
"$cli" log missing/run.dat --points 1 2> err.txt && fail "log into a missing folder succeeded"
[ "$(wc -l < err.txt)" = 1 ] && grep -q '^quorvex-cli: missing/run.dat: ' err.txt ||
    fail "log error: $(cat err.txt)"
echo PASS
