# log_faults.test.sh: quorvex-cli log tried as a hostile user would, against a private PulseAudio
# server playing a tone: the file is there and growing from the start, kill -9 and SIGHUP keep
# every completed line, a 12 s SIGSTOP is stepped over (told on stderr, visible in the sidecar)
# and the log goes on, an existing RAW is never replaced unasked, a second log on the same files
# (its kept audio and blocks too) is locked out, a folder is refused at once, a symlink's target
# is written (the kept audio's too), --overwrite killed at each step of replacing an old run (and
# its audio) leaves the old files or the new, and a full disk stops the log with whole lines
# only.
. "$QUORVEX_E2E_DIR/lib.sh"
cli=$QUORVEX_CLI
cd "$E2E_TMP" || fail "no scratch folder"
printf 'sample_rate 22050\nperiod 200\npoints_avg 1\n' > default.cfg
start_pulse
play_tone 120 600
sleep 1.5 # paplay's stream reaches the monitor source only after a while

# Whole lines "<index>\t<Hz>" counted from 0, ending with a line end.
whole_lines()
{
    [ ! -s "$1" ] || [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || return 1
    awk -F'\t' 'NF != 2 || $1 != NR - 1 || $2 !~ /^[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/ { bad = 1 } END { exit bad }' "$1"
}
lines_of() { if [ -e "$1" ]; then wc -l < "$1"; else echo 0; fi; }
# same_lines A B: the same line numbers, the values within 1e-6 relative (kept audio measured
# again reads as the run read it).
same_lines()
{
    [ "$(lines_of "$1")" = "$(lines_of "$2")" ] && paste "$1" "$2" | awk -F'\t' '
        { d = $2 - $4; if (d < 0) d = -d; if ($1 != $3 || d > 1e-6 * ($2 > 1 ? $2 : 1)) bad = 1 }
        END { exit bad || NR == 0 }'
}
# wait_lines FILE N: until FILE holds N lines (10 s at most).
wait_lines()
{
    for _ in $(seq 200); do [ "$(lines_of "$1")" -ge "$2" ] && return 0; sleep 0.05; done
    fail "$1 did not reach $2 lines: $(lines_of "$1")"
}
# start_log ARGS...: a log in the background, stderr in log-err.txt; sets pid.
start_log()
{
    "$cli" log "$@" 2> log-err.txt &
    pid=$!
    E2E_PIDS+=($pid)
}
# wait_status PID: its exit status, once it has ended (15 s at most).
wait_status()
{
    for _ in $(seq 150); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$1" 2>/dev/null && fail "log $1 did not end"
    wait "$1"
}

# There from the start, growing line by line under its own name; kill -9 keeps every line.
start_log grow.dat --times grow.csv
# The file appears before its first line does (the start takes longer under the sanitizers,
# so it is waited for rather than looked at once).
for _ in $(seq 100); do [ -e grow.dat ] && break; sleep 0.05; done
[ -e grow.dat ] || fail "no grow.dat 5 s after the start"
[ "$(lines_of grow.dat)" -le 1 ] || fail "grow.dat appeared only with $(lines_of grow.dat) lines"
wait_lines grow.dat 5
before=$(lines_of grow.dat)
sleep 1
[ "$(lines_of grow.dat)" -gt "$before" ] || fail "grow.dat does not grow: $before lines"
# (grow.dat.json is the run's record, written beside it on purpose.)
ls -A | grep -v '\.json' | grep -q 'grow\.dat\.\|grow\.csv\.' && fail "temporary files: $(ls -A)"
kill -9 "$pid"
wait "$pid" 2>/dev/null
whole_lines grow.dat || fail "after kill -9: $(tail -c 100 grow.dat | od -c | tail -3)"
raw=$(lines_of grow.dat)
timed=$(( $(lines_of grow.csv) - 1 ))
[ "$raw" -ge 6 ] && { [ "$timed" = "$raw" ] || [ "$timed" = $(( raw - 1 )) ]; } ||
    fail "after kill -9: $raw lines, $timed times"

# The terminal closes: SIGHUP ends the log like SIGTERM.
start_log hup.dat
wait_lines hup.dat 3
kill -HUP "$pid"
status=0; wait_status "$pid" || status=$?
[ "$status" = 0 ] || fail "SIGHUP gave exit status $status: $(cat log-err.txt)"
whole_lines hup.dat && [ "$(lines_of hup.dat)" -ge 3 ] || fail "after SIGHUP: $(cat hup.dat)"

# Stopped for 12 s (longer than the recorder's ten seconds): one line on stderr with the gap's
# length, a jump of that size in the sidecar, and lines again until the end.
start_log stall.dat --duration 22 --times stall.csv
wait_lines stall.dat 5
kill -STOP "$pid"
sleep 12
kill -CONT "$pid"
status=0; wait_status "$pid" || status=$?
[ "$status" = 0 ] || fail "the stalled log gave exit status $status: $(cat log-err.txt)"
# Besides what the log says of a channel's signal (none until the server's stream delivers).
grep -v ': channel [01]: \(no signal from\|signal back at\) line ' log-err.txt > stall-err.txt
[ "$(wc -l < stall-err.txt)" = 1 ] &&
    grep -qE '^quorvex-cli: stall\.dat: fell 1[1-9]\.[0-9] s behind the sound input after [0-9]+ lines; the backlog was dropped and the log goes on$' stall-err.txt ||
    fail "stall message: $(cat log-err.txt)"
whole_lines stall.dat || fail "stall.dat: $(cat stall.dat)"
tail -n +2 stall.csv | awk -F, '
    NR > 1 && $3 - last >= 11000 { gaps++; after = 0 }
    { after++; last = $3 }
    END { exit !(gaps == 1 && after >= 10) }' || fail "the sidecar shows no single gap: $(cat stall.csv)"
[ "$(( $(lines_of stall.csv) - 1 ))" = "$(lines_of stall.dat)" ] || fail "stall: sidecar and data differ"

# An existing RAW is refused and left as it was, unless --overwrite.
seq 0 99 | awk '{ printf "%d\t%d.000000\n", $1, 400 + $1 }' > old.dat
cp old.dat old-copy.dat
"$cli" log old.dat --points 2 2> err.txt && fail "an existing RAW was replaced"
[ "$(cat err.txt)" = "quorvex-cli: old.dat: already exists; --overwrite replaces it" ] ||
    fail "refusal: $(cat err.txt)"
cmp -s old.dat old-copy.dat || fail "the refused log changed old.dat"
"$cli" log old.dat --points 3 --overwrite 2> err.txt || fail "--overwrite: $(cat err.txt)"
[ "$(lines_of old.dat)" = 3 ] && whole_lines old.dat || fail "overwritten: $(cat old.dat)"

# A second log on the same RAW, sidecar, kept audio or its blocks refuses in one line and leaves
# nothing; the first goes on, and its audio measures again as its lines.
start_log first.dat --times first.csv --audio first.flac
first=$pid
wait_lines first.dat 2
ln -s first.flac.blocks other.flac.blocks
while IFS='|' read -r args locked; do
    # shellcheck disable=SC2086
    "$cli" log $args 2> err.txt && fail "a second log ran: $args"
    [ "$(cat err.txt)" = "quorvex-cli: $locked: in use by another log (it holds the file's lock)" ] ||
        fail "second log ($args): $(cat err.txt)"
done <<'CASES'
first.dat --points 2|first.dat
first.dat --points 2 --overwrite|first.dat
second.dat --points 2 --times first.csv --overwrite|first.csv
second.dat --points 2 --audio first.flac|first.flac
second.dat --points 2 --audio first.flac --overwrite|first.flac
second.dat --points 2 --audio other.flac --overwrite|other.flac.blocks
CASES
[ -e second.dat ] || [ -e other.flac ] && fail "the refused logs left $(ls second.dat other.flac 2>&1)"
before=$(lines_of first.dat)
sleep 0.6
kill -TERM "$first"
status=0; wait_status "$first" || status=$?
[ "$status" = 0 ] && whole_lines first.dat && [ "$(lines_of first.dat)" -gt "$before" ] ||
    fail "the first log was disturbed: status $status, $(cat first.dat)"
"$cli" measure first.flac --like first.dat > again.dat 2> err.txt || fail "the first's audio: $(cat err.txt)"
same_lines first.dat again.dat || fail "the first's audio measures otherwise: $(paste first.dat again.dat | head -n 3)"

# The kept audio through a link that points nowhere yet: its target is written, the link stays.
mkdir kept
ln -s kept/target.flac audio-link.flac
"$cli" log linked.dat --points 3 --audio audio-link.flac 2> err.txt || fail "audio through a link: $(cat err.txt)"
[ -L audio-link.flac ] && [ -s kept/target.flac ] || fail "the audio through a link: $(ls -l audio-link.flac kept)"
"$cli" measure audio-link.flac --like linked.dat > again.dat 2> err.txt && same_lines linked.dat again.dat ||
    fail "the audio through a link measures otherwise: $(cat err.txt)"

# Without --audio, default.cfg's keep_audio keeps the audio beside RAW under its full name, as
# the collection window does, and it measures again as the lines.
mkdir keep
printf 'sample_rate 22050\nperiod 200\nkeep_audio yes\n' > keep/default.cfg
(cd keep && "$cli" log run.dat --points 3 2> err.txt) || fail "keep_audio: $(cat keep/err.txt)"
grep -q '"audio_file": "run.dat.flac"' keep/run.dat.json && [ -s keep/run.dat.flac.blocks ] ||
    fail "keep_audio: $(ls keep) $(cat keep/run.dat.json)"
(cd keep && "$cli" measure run.dat.flac --like run.dat > again.dat 2> err.txt) &&
    same_lines keep/run.dat keep/again.dat || fail "keep_audio measured again: $(cat keep/err.txt)"

# A folder is refused before anything is recorded.
mkdir adir
started=$(date +%s%N)
"$cli" log adir --duration 10 2> err.txt && fail "a folder was logged into"
[ $(( ($(date +%s%N) - started) / 1000000 )) -lt 3000 ] || fail "the folder was refused only late"
[ "$(cat err.txt)" = "quorvex-cli: adir: Is a directory" ] || fail "folder: $(cat err.txt)"
[ -z "$(ls -A adir)" ] || fail "something was written into adir: $(ls -A adir)"

# A symlink: its target is written, the link stays.
ln -s target.dat link.dat
"$cli" log link.dat --points 3 2> err.txt || fail "log through a link: $(cat err.txt)"
[ -L link.dat ] && [ "$(lines_of target.dat)" = 3 ] && whole_lines target.dat ||
    fail "through the link: $(ls -l link.dat target.dat)"

# --overwrite killed at each step of replacing a run, by fault injection (strace sends SIGKILL
# as the process enters that system call, the Nth time it names that file): the user finds the
# old lines with their old record (or none: the record goes first, as the run was asked to
# replace them), or only this run's lines with no record or this run's, and never a temporary
# file. The old lines hold 12345 Hz, which no new line does. Killed between naming the end
# record beside the start record and renaming it over, the run leaves that name (no system call
# replaces a file by an unnamed one); the next log on the file clears it. Every case ends with
# such a next log, which must leave its own lines and finished record, and nothing else. (strace
# matches no path to a rename's target; a log renames nothing else, so the first is that one.)
seq 0 99 | awk '{ printf "%d\t12345.000000\n", $1 }' > old-run.dat
printf '{"format": "quorvex run record", "format_version": 1, "start_utc": "2000-01-01T00:00:00.000Z", "sample_rate_hz": 22050.0, "channels": 1, "period_ms": 200, "points_avg": 1, "seconds_per_line": 0.2, "line_count": 100, "stop_reason": "old"}\n' > old-run.dat.json
while IFS='|' read -r what calls path when; do
    mkdir crash
    cp old-run.dat crash/run.dat
    cp old-run.dat.json crash/run.dat.json
    filter=()
    [ -n "$path" ] && filter=(-P "crash/$path")
    strace -f -qq -o /dev/null -e trace="$calls" -e inject="$calls":signal=SIGKILL:when="$when" \
        "${filter[@]}" "$cli" log crash/run.dat --overwrite --points 4 2> err.txt
    status=$?
    [ "$status" = 137 ] || fail "$what: not killed there (exit status $status): $(cat err.txt)"
    left=$(ls -A crash | grep -vx 'run.dat\|run.dat.json')
    if [ "$what" = "renaming the end record" ]; then
        # The proof that the kill came between the two: the end record under its temporary name.
        [[ $left =~ ^run\.dat\.json\.tmp[0-9]+-[0-9]+$ ]] && grep -q '"line_count": 4,' "crash/$left" ||
            fail "$what: not killed between naming and renaming: left '$left'"
    else
        [ -z "$left" ] || fail "$what: left $left"
    fi
    if cmp -s crash/run.dat old-run.dat; then
        [ ! -e crash/run.dat.json ] || cmp -s crash/run.dat.json old-run.dat.json ||
            fail "$what: the old lines under another record: $(cat crash/run.dat.json)"
    else
        grep -q 12345 crash/run.dat && fail "$what: new lines among old ones: $(head -3 crash/run.dat)"
        whole_lines crash/run.dat || fail "$what: $(od -c crash/run.dat | tail -3)"
        if [ -e crash/run.dat.json ]; then
            grep -q '"start_utc": "2000' crash/run.dat.json && fail "$what: new lines under the old record"
            grep -q '"seconds_per_line": 0.2' crash/run.dat.json || fail "$what: record $(cat crash/run.dat.json)"
        fi
    fi
    "$cli" log crash/run.dat --overwrite --points 2 2> err.txt || fail "$what: the next log: $(cat err.txt)"
    [ "$(ls -A crash | tr '\n' ' ')" = "run.dat run.dat.json " ] || fail "$what: after the next log: $(ls -A crash)"
    [ "$(lines_of crash/run.dat)" = 2 ] && grep -q '"line_count": 2,' crash/run.dat.json ||
        fail "$what: the next log's record: $(cat crash/run.dat.json)"
    rm -rf crash
done <<'CASES'
removing the old record|unlink,unlinkat|run.dat.json|1
cutting the old lines|ftruncate|run.dat|1
writing the first line|write,pwrite64|run.dat|1
syncing the new record|fsync,fdatasync||1
naming the new record|linkat|run.dat.json|1
writing the second line|write,pwrite64|run.dat|2
renaming the end record|rename,renameat,renameat2||1
CASES

# The same with the run's kept audio: until the first new line is written (which takes the
# old record away, puts the new audio and then its blocks in place of the old ones, cuts the
# old lines and writes the line), the old audio and blocks stay whole, and an instant between
# naming a new file beside the old and renaming it over leaves only that name, which the next
# log clears. The next log leaves its own four files, whose audio measures again as its lines.
# (The first link and renames of a log are these: its record is named only after its line.)
printf 'old audio' > old-run.flac
printf 'old blocks' > old-run.flac.blocks
while IFS='|' read -r what calls path when audio blocks temp; do
    mkdir crash
    for f in run.dat run.dat.json run.flac run.flac.blocks; do cp "old-$f" "crash/$f"; done
    filter=()
    [ -n "$path" ] && filter=(-P "crash/$path")
    strace -f -qq -o /dev/null -e trace="$calls" -e inject="$calls":signal=SIGKILL:when="$when" \
        "${filter[@]}" "$cli" log crash/run.dat --overwrite --points 4 --audio crash/run.flac 2> err.txt
    status=$?
    [ "$status" = 137 ] || fail "$what: not killed there (exit status $status): $(cat err.txt)"
    for kept in "run.flac|$audio" "run.flac.blocks|$blocks"; do
        name=${kept%|*}
        if [ "${kept#*|}" = old ]; then
            cmp -s "crash/$name" "old-$name" || fail "$what: $name is no longer the old one"
        else
            cmp -s "crash/$name" "old-$name" && fail "$what: $name is still the old one"
        fi
    done
    left=$(ls -A crash | grep -vx 'run.dat\|run.dat.json\|run.flac\|run.flac.blocks')
    if [ -n "$temp" ]; then
        [[ $left =~ ^$temp\.tmp[0-9]+-[0-9]+$ ]] || fail "$what: not killed between naming and renaming: left '$left'"
    else
        [ -z "$left" ] || fail "$what: left $left"
    fi
    "$cli" log crash/run.dat --overwrite --points 2 --audio crash/run.flac 2> err.txt ||
        fail "$what: the next log: $(cat err.txt)"
    [ "$(ls -A crash | tr '\n' ' ')" = "run.dat run.dat.json run.flac run.flac.blocks " ] ||
        fail "$what: after the next log: $(ls -A crash)"
    "$cli" measure crash/run.flac --like crash/run.dat > again.dat 2> err.txt && same_lines crash/run.dat again.dat ||
        fail "$what: the next log's audio: $(cat err.txt)"
    rm -rf crash
done <<'CASES'
removing the old record|unlink,unlinkat|run.dat.json|1|old|old|
naming the new audio beside the old|linkat||1|old|old|
renaming the new audio over the old|rename,renameat,renameat2||1|old|old|run.flac
renaming the new blocks over the old|rename,renameat,renameat2||2|new|old|run.flac.blocks
cutting the old lines|ftruncate|run.dat|1|new|new|
CASES

# Standard output as RAW ("-", or a name of the tool's own standard output) takes the lines
# through the descriptor the shell opened: after what a file appended to with >> held, in that
# same file, with or without --overwrite (the shell decided what the file keeps), no file named
# "-" and no record beside it. Before, "-" made a file of that name, and --overwrite emptied the
# file the shell appended to. The times go to standard output the same way.
for out in - /dev/stdout /proc/self/fd/1; do
    for overwrite in "" --overwrite; do
        printf 'HEAD\n' > acc.dat
        inode=$(stat -c %i acc.dat)
        "$cli" log "$out" --points 3 $overwrite >> acc.dat 2> err.txt || fail "log $out $overwrite: $(cat err.txt)"
        [ "$(stat -c %i acc.dat)" = "$inode" ] && [ "$(head -n 1 acc.dat)" = HEAD ] ||
            fail "log $out $overwrite >> acc.dat: $(head -n 2 acc.dat)"
        tail -n +2 acc.dat > got.dat
        [ "$(lines_of got.dat)" = 3 ] && whole_lines got.dat || fail "log $out $overwrite: $(cat acc.dat)"
        ls -A | grep -q '^-\|^acc\.dat\.' && fail "log $out $overwrite left $(ls -A)"
    done
done
printf 'HEAD\n' > acc.csv
"$cli" log timed.dat --points 3 --times - >> acc.csv 2> err.txt || fail "log --times -: $(cat err.txt)"
[ "$(head -n 1 acc.csv)" = HEAD ] && [ "$(sed -n 2p acc.csv | cut -d, -f1-3)" = index,utc,elapsed_ms ] &&
    [ "$(tail -n +3 acc.csv | cut -d, -f1 | tr '\n' ' ')" = "0 1 2 " ] || fail "log --times -: $(cat acc.csv)"
[ "$(lines_of timed.dat)" = 3 ] && grep -q '"line_count": 3,' timed.dat.json || fail "beside --times -: $(ls -A)"
ls -A | grep -q '^-' && fail "log --times - made $(ls -A)"
# The file behind a log's standard output is locked like any RAW: a second log on it, by its
# name or through its own standard output, refuses and leaves it to the first.
"$cli" log - > held.dat 2> log-err.txt &
pid=$!
E2E_PIDS+=($pid)
wait_lines held.dat 2
while IFS='|' read -r args locked; do
    # shellcheck disable=SC2086
    "$cli" log $args >> held.dat 2> err.txt && fail "a second log ran: $args"
    [ "$(cat err.txt)" = "quorvex-cli: $locked: in use by another log (it holds the file's lock)" ] ||
        fail "second log ($args): $(cat err.txt)"
done <<'CASES'
held.dat --points 2 --overwrite|held.dat
- --points 2|-
CASES
kill -TERM "$pid"
status=0; wait_status "$pid" || status=$?
[ "$status" = 0 ] && whole_lines held.dat || fail "the log into its standard output: status $status, $(tail -n 3 held.dat)"
rm -f acc.dat acc.csv got.dat held.dat timed.dat timed.dat.json

# A pipe whose reader goes away (a link to /proc/self/fd/1 stands for /dev/stdout, whose record
# would be a file in /dev): the log tells it in one line and exits 1 rather than dying of
# SIGPIPE; no record beside the pipe; a data file whose sidecar was the pipe keeps whole lines
# and a finished record of them.
ln -s /proc/self/fd/1 out-link
"$cli" log out-link --points 100 2> err.txt | head -c 1 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "log into a closed pipe: exit status $status: $(cat err.txt)"
grep -qxE 'quorvex-cli: out-link: Broken pipe; stopped after [0-9]+ lines?' err.txt &&
    [ "$(grep -vc ': channel [01]: \(no signal from\|signal back at\) line ' err.txt)" = 1 ] ||
    fail "log into a closed pipe: $(cat err.txt)"
[ -e out-link.json ] && fail "a record beside a pipe"
"$cli" log piped.dat --points 100 --times out-link 2> err.txt | head -n 2 > /dev/null
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "times into a closed pipe: exit status $status: $(cat err.txt)"
grep -qxE 'quorvex-cli: out-link: Broken pipe; stopped after [0-9]+ lines?' err.txt ||
    fail "times into a closed pipe: $(cat err.txt)"
whole_lines piped.dat || fail "beside a closed pipe: $(cat piped.dat)"
grep -q "\"line_count\": $(lines_of piped.dat)," piped.dat.json && grep -q '"stop_reason"' piped.dat.json ||
    fail "no finished record beside the closed pipe's data: $(cat piped.dat.json)"

# A full disk (a tmpfs filled up, where this user may mount one): the log stops with one line,
# exit status 1, and the file keeps only whole lines.
mkdir full
if mount -t tmpfs -o size=64k tmpfs full 2>/dev/null; then
    dd if=/dev/zero of=full/filler bs=4k 2>/dev/null
    "$cli" log full/run.dat --points 5 2> err.txt && fail "a log on a full disk succeeded"
    umount_full() { umount full; }
    grep -qx 'quorvex-cli: full/run.dat: No space left on device; stopped after 0 lines' err.txt ||
        { umount_full; fail "full disk: $(cat err.txt)"; }
    [ "$(wc -l < err.txt)" = 1 ] || { umount_full; fail "full disk: $(cat err.txt)"; }
    whole_lines full/run.dat || { umount_full; fail "full disk: partial line left"; }
    umount_full
else
    echo "note: no tmpfs could be mounted; the full-disk case is skipped"
fi
# No audio server at all: exactly our one line on stderr (the audio libraries' probing stays
# quiet), and no file left behind.
PULSE_SERVER="unix:$E2E_TMP/none" JACK_NO_START_SERVER=1 "$cli" log none.dat --points 1 2> err.txt &&
    fail "a log without an audio server succeeded"
[ "$(cat err.txt)" = "Error opening recording stream: No default input device available" ] ||
    fail "stderr without an audio server: $(cat err.txt)"
[ -e none.dat ] && fail "a failed start left none.dat"
echo PASS
