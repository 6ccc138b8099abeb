# capture.test.sh: quorvex-cli log against a private PulseAudio server playing a half-scale
# stereo tone (600 Hz left, 1100 Hz right): the input devices and a name that fits none, the
# kept audio measured again line for line (and with the other estimator), the levels of each
# line, clipping when the sink is turned up past full scale, a gap when the tone stops, and one
# channel being one input channel.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
cd "$E2E_TMP" || fail "no scratch folder"
printf 'sample_rate 22050\nperiod 200\npoints_avg 1\n' > default.cfg
start_pulse
play_stereo_tone 120 600 1100 22050
player=${E2E_PIDS[-1]}
sleep 1.5 # paplay's stream reaches the monitor source only after a while

# The devices: a header, then tab-separated lines, one of them the default input.
"$cli" devices > devices.txt 2> err.txt || fail "devices failed: $(cat err.txt)"
[ "$(head -n 1 devices.txt)" = "$(printf 'index\tname\thost_api\tinput_channels\tdefault_rate_hz\tdefault')" ] ||
    fail "devices header: $(head -n 1 devices.txt)"
awk -F'\t' 'NR > 1 && (NF != 6 || $1 !~ /^[0-9]+$/ || $4 !~ /^[0-9]+$/ || $4 < 1) { bad = 1 }
    NR > 1 && $6 == "yes" { defaults++ } END { exit bad || defaults != 1 }' devices.txt ||
    fail "devices: $(cat devices.txt)"
default_name=$(awk -F'\t' '$6 == "yes" { print $2 }' devices.txt)

# A name that fits no device is refused in one line before anything is recorded.
"$cli" log none.dat --device "No Such Card" 2> err.txt && fail "an unknown device was taken"
[ "$(wc -l < err.txt)" = 1 ] && grep -q 'quorvex-cli devices' err.txt ||
    fail "unknown device message: $(cat err.txt)"
[ -e none.dat ] && fail "a refused log left its file"
# A part of a name that several devices share is refused the same way (ALSA lists "pulse" and
# "default", which share an "e").
if [ "$(awk -F'\t' 'NR > 1 && $2 ~ /e/' devices.txt | wc -l)" -ge 2 ]; then
    "$cli" log none.dat --device e 2> err.txt && fail "an ambiguous device name was taken"
    grep -q 'names [0-9]* input devices.*quorvex-cli devices' err.txt || fail "ambiguous: $(cat err.txt)"
fi

# Keep the audio, then measure it again: the same lines.
"$cli" log run.dat --channels 2 --points 30 --times times.csv --audio run.flac \
    --device "$default_name" 2> err.txt || fail "log --audio failed: $(cat err.txt)"
[ "$(wc -l < run.dat)" = 30 ] || fail "30 points gave $(wc -l < run.dat) lines"
check_tone_lines run.dat 2 15 0.015 600 1100
grep -q '"audio_file": "run.flac"' run.dat.json && grep -q "\"input_device\": \"$default_name\"" run.dat.json ||
    fail "run record: $(cat run.dat.json)"
# The audio covers the run: 30 lines of 0.2 s (4410 frames), within one period. The time before
# the server's stream delivered its first frames (whose measurements took none) is kept as
# silence, which the blocks name before the first block that took frames.
frames=$(soxi -s run.flac) || fail "run.flac is no audio file"
[ "$(soxi -c run.flac)" = 2 ] && [ "$(soxi -r run.flac)" = 22050 ] || fail "run.flac: $(soxi run.flac)"
lead=$(awk -F, 'NR > 1 && $3 == 0 { n++; next } NR > 1 { exit } END { print n + 0 }' run.flac.blocks)
[ $((frames - 30 * 4410)) -ge -4410 ] && [ $((frames - 30 * 4410)) -le 4410 ] ||
    fail "run.flac holds $frames frames for 30 lines of 4410 ($lead before the input came: $(grep '^silence' run.flac.blocks))"
if [ "$lead" -gt 0 ]; then
    awk -F, -v lead="$lead" 'NR == lead + 2 && /^silence,0,[0-9]+$/ { silence = $3 }
        NR == lead + 3 { ok = silence > 0 && $2 == silence } END { exit !ok }' run.flac.blocks ||
        fail "$lead lines before the input came, but the blocks: $(head -n $((lead + 3)) run.flac.blocks)"
fi
# Every frame a measurement took is in it.
last=$(tail -n 1 run.flac.blocks | awk -F, '{ print $2 + $3 }')
[ "$frames" -ge "$last" ] || fail "run.flac ends at $frames, its last block at $last"
"$cli" measure run.flac --like run.dat > again.dat 2> err.txt || fail "measure --like: $(cat err.txt)"
[ -s err.txt ] && fail "measure --like said: $(cat err.txt)"
# Line for line: at least 99 % of the values within 1e-6 relative, none beyond 1e-3.
paste run.dat again.dat | awk -F'\t' '
    NF != 6 || $1 != $4 { print "line " NR ": " $0; bad = 1 }
    { for (c = 2; c <= 3; c++) { a = $c; b = $(c + 3); d = a - b; if (d < 0) d = -d
        rel = a > 0 ? d / a : d; n++; if (rel <= 1e-6) near++; if (rel > 1e-3) { print "far: " $0; bad = 1 } } }
    END { if (n != 60 || near < 0.99 * n) { print near " of " n " close"; bad = 1 }; exit bad }' ||
    fail "replay differs: $(paste run.dat again.dat | head -n 5)"
# The other estimator, on the very same blocks: one line for each, on the tones.
"$cli" measure run.flac --like run.dat --estimator spectral > spectral.dat 2> err.txt ||
    fail "measure --like --estimator spectral: $(cat err.txt)"
[ "$(wc -l < spectral.dat)" = 30 ] || fail "spectral replay: $(wc -l < spectral.dat) lines"
paste run.dat spectral.dat | awk -F'\t' '
    $1 != $4 { bad = 1 }
    $2 > 0 && ($5 < 599 || $5 > 601 || $6 < 1099 || $6 > 1101) { print; bad = 1 }
    END { exit bad }' || fail "spectral replay: $(paste run.dat spectral.dat | head -n 12)"
# Measuring it again asks for the record and the blocks of the run.
mv run.flac.blocks run.flac.saved
"$cli" measure run.flac --like run.dat 2> err.txt && fail "audio without its blocks was measured"
mv run.flac.saved run.flac.blocks
grep -q 'run.flac.blocks' err.txt || fail "missing blocks: $(cat err.txt)"

# Audio and the record of another run, which kept none: refused in one line, since the blocks
# would be measured with that run's settings.
"$cli" log short.dat --channels 2 --points 3 2> err.txt || fail "short log: $(cat err.txt)"
"$cli" measure run.flac --like short.dat > out.txt 2> err.txt && fail "--like short.dat was measured"
[ "$(cat err.txt)" = "quorvex-cli: short.dat.json: its run kept no audio; --like measures the audio its run kept" ] &&
    [ ! -s out.txt ] || fail "records of another run: $(cat err.txt)"

# Killed mid-run: the audio written so far is there, and measures again into the lines the
# run wrote before it (all but those of the last few thousand frames the encoder held).
"$cli" log crash.dat --channels 2 --audio crash.flac 2> crash-err.txt &
crasher=$!
E2E_PIDS+=($crasher)
sleep 6
kill -9 "$crasher"
wait "$crasher" 2>/dev/null
written=$(wc -l < crash.dat)
[ "$written" -ge 10 ] || fail "the killed log wrote $written lines"
"$cli" measure crash.flac --like crash.dat > crash-again.dat 2> err.txt ||
    fail "measure after a crash: $(cat err.txt)"
again=$(wc -l < crash-again.dat)
[ "$again" -ge $((written - 3)) ] && [ "$again" -le "$written" ] ||
    fail "after a crash: $again lines measured again of $written"
head -n "$again" crash.dat | cmp -s - crash-again.dat ||
    fail "after a crash: $(paste crash.dat crash-again.dat | head -n 5)"

# Levels of a half-scale sine: -9.0 dBFS RMS and -6.0 dBFS peak, nothing clipped, a clean tone.
[ "$(head -n 1 times.csv)" = "index,utc,elapsed_ms,rms_dbfs_0,peak_dbfs_0,clipped_0,snr_db_0,valid_0,rms_dbfs_1,peak_dbfs_1,clipped_1,snr_db_1,valid_1" ] ||
    fail "sidecar header: $(head -n 1 times.csv)"
# The first measured line may still hold the input stream's start (its peak a little high).
awk -F, 'NR > 1 && $8 == 1 { if (++on == 1) next
        for (c = 4; c <= 9; c += 5) if ($c < -9.5 || $c > -8.5 || $(c+1) < -6.5 || $(c+1) > -5.5 || $(c+2) != 0 || $(c+3) < 40) bad = 1 }
    NR > 1 && $8 == 0 && $3 > 3000 { bad = 1 }
    END { exit bad || on < 15 }' times.csv || fail "levels: $(cat times.csv)"

# Past full scale: the lines say how many samples clipped, stderr when it starts and stops.
pactl set-sink-volume qvnull 300%
"$cli" log loud.dat --channels 2 --points 60 --times loud.csv 2> err.txt &
logger=$!
E2E_PIDS+=($logger)
sleep 7
pactl set-sink-volume qvnull 100%
sleep 2
kill "$player" # the tone stops: no signal
wait "$logger" || fail "the loud log failed: $(cat err.txt)"
grep -q 'loud.dat: channel 1 clips from line [0-9]* ([0-9]* samples at full scale); the log goes on' err.txt &&
    grep -q 'loud.dat: channel 2 no longer clips from line' err.txt || fail "clipping messages: $(cat err.txt)"
awk -F, 'NR > 1 && $6 > 0 { clipped++ } END { exit clipped < 5 }' loud.csv || fail "clipped counts: $(cat loud.csv)"
# The gap: one message per channel, the repeated lines marked 0.
# (The first lines may have none yet either, while the server's stream starts.)
gap=$(grep -o 'channel 1: no signal from line [0-9]*' err.txt | tail -n 1 | grep -o '[0-9]*$')
[ -n "$gap" ] && [ "$gap" -gt 20 ] && [ "$(grep -c 'channel 1: no signal from line' err.txt)" -le 2 ] ||
    fail "gap messages: $(cat err.txt)"
last=$(tail -n 1 loud.csv)
[ "$(echo "$last" | cut -d, -f8)" = 0 ] && [ "$(echo "$last" | cut -d, -f4)" = -inf ] ||
    fail "the gap's lines: $(tail -n 3 loud.csv)"
[ "$(tail -n 1 loud.dat | cut -f2)" = "$(tail -n 2 loud.dat | head -n 1 | cut -f2)" ] ||
    fail "a gap repeats the last value: $(tail -n 3 loud.dat)"

# One channel is one input channel: the left, or the right when asked.
play_stereo_tone 60 600 1100 22050
sleep 1.5
"$cli" log left.dat --points 25 2> err.txt || fail "one-channel log: $(cat err.txt)"
check_tone_lines left.dat 1 10 0.015 600
"$cli" log right.dat --points 25 --input-channel 2 2> err.txt || fail "--input-channel 2: $(cat err.txt)"
check_tone_lines right.dat 1 10 0.015 1100
grep -q '"input_channel": 2' right.dat.json || fail "record: $(cat right.dat.json)"
# The same from default.cfg, as the collection window reads them.
mkdir right-cfg none-cfg
printf 'sample_rate 22050\nperiod 200\ninput_channel 2\n' > right-cfg/default.cfg
(cd right-cfg && "$cli" log right.dat --points 25 2> err.txt) || fail "input_channel 2: $(cat right-cfg/err.txt)"
check_tone_lines right-cfg/right.dat 1 10 0.015 1100
printf 'sample_rate 22050\nperiod 200\ninput_device No Such Card  # a card we lack\n' > none-cfg/default.cfg
(cd none-cfg && "$cli" log none.dat 2> err.txt) && fail "default.cfg's unknown device was taken"
grep -qx 'quorvex-cli: input_device No Such Card: no input device is named like "No Such Card"; quorvex-cli devices lists the input devices' none-cfg/err.txt ||
    fail "default.cfg's unknown device: $(cat none-cfg/err.txt)"
[ -e none-cfg/none.dat ] && fail "a refused log left its file"
echo "capture: ok"
