# kept_audio.test.sh: the kept audio of log --audio, and measure --like over it, given what a
# careless or hostile user gives them, without a sound server: options no log can meet, an old
# run that a log which cannot start must leave whole, audio that is not the run's, a kept audio
# cut in the middle of a frame, and blocks files that would hang or fill the memory. The answer
# is the sound result, or one line, exit status 1 and nothing changed on disk.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
cd "$E2E_TMP" || fail "no scratch folder"
printf 'sample_rate 22050\nperiod 200\npoints_avg 1\n' > default.cfg
# The names, sizes and (below a megabyte: the sparse blocks file is a gigabyte) the bytes.
state()
{
    ls -A | sort | tr '\n' ' '
    stat -c "%n %s" /dev/null $(find . -maxdepth 1 -type f | sort)
    md5sum /dev/null $(find . -maxdepth 1 -type f -size -1000k | sort) < /dev/null
}

# Three seconds of a tone kept as a run "take" would have kept it: the audio, the blocks of its
# fifteen measurements of 0.2 s, and its record naming the audio.
sox -q -D -n -r 22050 -c 1 -b 16 take.flac synth 3 sine 700 vol 0.5 || fail "sox could not make take.flac"
{ echo "event,first_frame,frames"; for i in $(seq 0 14); do echo "measure,$((i * 4410)),4410"; done; } > take.flac.blocks
# record AUDIO: a finished record of 15 lines naming AUDIO (none when empty).
record()
{
    printf '{"format": "quorvex run record", "format_version": 1, "start_utc": "2024-05-01T12:00:00.000Z", "sample_rate_hz": 22050.0, "channels": 1, "period_ms": 200, "points_avg": 1, "estimator": "autocorrelation", "seconds_per_line": 0.2%s, "end_utc": "2024-05-01T12:00:03.000Z", "line_count": 15, "stop_reason": "a stop was requested"}\n' \
        "${1:+, \"audio_file\": \"$1\"}"
}
record take.flac > take.dat.json
"$cli" measure take.flac --like take.dat > take-again.dat 2> err.txt || fail "measure --like take: $(cat err.txt)"
[ "$(wc -l < take-again.dat)" = 15 ] && [ ! -s err.txt ] || fail "take measured again: $(cat err.txt)"
rm err.txt
cp take.flac other.flac
cp take.flac.blocks other.flac.blocks
record "" > bare.dat.json
cp take.flac fifo.flac
mkfifo fifo.flac.blocks
record fifo.flac > fifo.dat.json
cp take.flac dev.flac
ln -s /dev/zero dev.flac.blocks
record dev.flac > dev.dat.json
cp take.flac big.flac
{ echo "event,first_frame,frames"; echo "measure,0,4410"; } > big.flac.blocks
truncate -s 1073741825 big.flac.blocks # sparse: a size, not bytes
record big.flac > big.dat.json
# An old run of "old", which a log that cannot start must leave as it is.
printf '0\t12345.000000\n' > old.dat
record old.flac > old.dat.json
printf 'old audio' > old.flac
printf 'old blocks' > old.flac.blocks
before=$(state)

# Refused with one line, exit 1, and nothing written or replaced: what | arguments | stderr.
# A FIFO or a device at the blocks' name must not hang the tool, hence the timeout. No sound
# server answers: none is needed before a log opens its input.
export PULSE_SERVER="unix:$E2E_TMP/none" JACK_NO_START_SERVER=1
while IFS='|' read -r what args expected; do
    eval "timeout 20 \"\$cli\" $args" > out.txt 2> err.txt < /dev/null
    status=$?
    [ "$status" = 1 ] || fail "$what: exit status $status ($(cat err.txt))"
    [ "$(cat err.txt)" = "$expected" ] || fail "$what: $(cat err.txt)"
    [ -s out.txt ] && fail "$what: printed $(cat out.txt)"
    rm -f out.txt err.txt
    [ "$(state)" = "$before" ] || fail "$what: the folder changed: $(diff <(echo "$before") <(state))"
done <<'CASES'
the kept audio on standard output|log r.dat --audio - --points 1|quorvex-cli: --audio -: the kept audio goes into a file (FLAC is finished by writing its start again), never to standard output
the kept audio under a WAV name|log r.dat --audio k.wav --points 1|quorvex-cli: k.wav: the kept audio is FLAC: its name must end in .flac
an empty device name|log r.dat --device "" --points 1|quorvex-cli: --device "": an empty name names no input; leave --device out to record from the system's default input
an input channel for two channels|log r.dat --channels 2 --input-channel 2 --points 1|quorvex-cli: --input-channel 2: chooses the input channel of a one-channel log; --channels 2 records input channels 1 and 2
an old run replaced by a log without a sound server|log old.dat --overwrite --audio old.flac --points 1|Error opening recording stream: No default input device available
audio the record does not name|measure other.flac --like take.dat|quorvex-cli: other.flac: is not the audio of that run: take.dat.json names take.flac; --like measures the audio its run kept
a record of a run that kept no audio|measure take.flac --like bare.dat|quorvex-cli: bare.dat.json: its run kept no audio; --like measures the audio its run kept
a FIFO at the blocks' name|measure fifo.flac --like fifo.dat|quorvex-cli: fifo.flac.blocks: not a regular file (a FIFO or a device holds no blocks of a run); the run that kept the audio writes it beside it
a device at the blocks' name|measure dev.flac --like dev.dat|quorvex-cli: dev.flac.blocks: not a regular file (a FIFO or a device holds no blocks of a run); the run that kept the audio writes it beside it
blocks beyond any run's|measure big.flac --like big.dat|quorvex-cli: big.flac.blocks: larger than a blocks file may be (1 GiB); not a blocks file of ours; the run that kept the audio writes it beside it
CASES

# The run's own audio by any name that reaches it: another path from here, from another
# folder, and a run moved whole, whose record names a place that is gone.
mkdir sub moved
cp take.flac take.flac.blocks moved/
record /a/folder/gone/take.flac > moved/take.dat.json
for args in "./take.flac --like take.dat" "(cd sub && \"\$cli\" measure ../take.flac --like ../take.dat)" \
    "moved/take.flac --like moved/take.dat"; do
    case $args in
    "("*) eval "$args" > again.dat 2> err.txt || fail "$args: $(cat err.txt)" ;;
    *) eval "\"\$cli\" measure $args" > again.dat 2> err.txt || fail "$args: $(cat err.txt)" ;;
    esac
    [ ! -s err.txt ] && cmp -s again.dat take-again.dat || fail "$args: $(cat err.txt)"
done
# A record whose line count is not the blocks': measured all the same, and told.
sed 's/"line_count": 15/"line_count": 9/' take.dat.json > nine.dat.json
ln -s take.flac nine.flac
ln -s take.flac.blocks nine.flac.blocks
sed -i 's/"take.flac"/"nine.flac"/' nine.dat.json
"$cli" measure nine.flac --like nine.dat > again.dat 2> err.txt || fail "a count of 9: $(cat err.txt)"
[ "$(cat err.txt)" = "quorvex-cli: nine.dat.json: counts 9 lines, the blocks of nine.flac give 15: are they of the same run?" ] ||
    fail "a count of 9: $(cat err.txt)"

# Cut in the middle of a frame (a full disk, a crash): the lines of the whole frames before the
# cut, each as the whole file gives it, exit status 0, and one line that says so.
size=$(stat -c %s take.flac)
head -c $((size * 3 / 5)) take.flac > cut.flac
cp take.flac.blocks cut.flac.blocks
record cut.flac > cut.dat.json
"$cli" measure cut.flac --like cut.dat > cut-again.dat 2> err.txt || fail "a cut audio: $(cat err.txt)"
lines=$(wc -l < cut-again.dat)
[ "$lines" -ge 5 ] && [ "$lines" -lt 15 ] || fail "a cut audio gave $lines lines"
head -n "$lines" take-again.dat | cmp -s - cut-again.dat || fail "a cut audio: $(paste take-again.dat cut-again.dat | head -n 3)"
grep -qxE "quorvex-cli: cut\.flac: cannot be decoded beyond frame [0-9]+ \(.+\): the frames before are measured; the audio ends after $lines measurements of the run's 15; the $lines lines before that are measured" err.txt &&
    [ "$(wc -l < err.txt)" = 1 ] || fail "a cut audio: $(cat err.txt)"
# measure without --like takes it as far as it decodes too.
"$cli" measure cut.flac --period 200 > /dev/null 2> err.txt || fail "measure of a cut audio: $(cat err.txt)"
grep -qxE 'quorvex-cli: cut\.flac: cannot be decoded beyond frame [0-9]+ \(.+\): the frames before are measured' err.txt ||
    fail "measure of a cut audio: $(cat err.txt)"
echo PASS
