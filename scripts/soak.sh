#!/usr/bin/env bash
# soak.sh [SECONDS]: a long single-channel collection (default 1800 s, at period 100) from a
# 440 Hz test tone on a private PulseAudio server, driven through the built program's real
# windows under a private Xvfb. Checks that every line is well formed and measures the tone,
# that the number of lines matches the elapsed time within 2 %, and that the resident memory at
# the end is within 5 MiB of what it was after the first minute (after a third of the run for
# runs shorter than three minutes). Uses $QUORVEX_BIN, or build/app/quorvex of this checkout.
#     scripts/soak.sh            # the full half hour
#     scripts/soak.sh 60         # the short version the test suite runs
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-1800}
[[ "$secs" =~ ^[0-9]+$ ]] && [ "$secs" -ge 30 ] || { echo "usage: $0 [SECONDS >= 30]" >&2; exit 2; }
export QUORVEX_BIN=${QUORVEX_BIN:-$root/build/app/quorvex}
[ -x "$QUORVEX_BIN" ] || { echo "$QUORVEX_BIN is not built" >&2; exit 2; }
. "$root/tests/e2e/lib.sh"

period=100
tone=440
settle=$(( secs >= 180 ? 60 : secs / 3 )) # seconds before the first memory reading

now() { date +%s.%N; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
lines_in() { wc -l <"$1"; }

# wait_next_line FILE: waits until FILE gains a line and sets seen_lines and seen_time to that
# moment, so that both ends of the measured span fall on a line boundary.
wait_next_line()
{
    local before n
    before=$(lines_in "$1")
    for _ in $(seq 500); do
        n=$(lines_in "$1")
        if [ "$n" != "$before" ]; then
            seen_time=$(now)
            seen_lines=$n
            return 0
        fi
        sleep 0.005
    done
    fail "no line was written to $1 for 2.5 s"
}

start_xvfb
start_pulse
export GSETTINGS_BACKEND=memory
work="$E2E_TMP/work"
mkdir -p "$work"
printf 'period %s\n' "$period" >"$work/default.cfg"

# A mono tone at a low rate keeps the file small (about 22 kB a second); the server plays it
# on both channels.
sox -q -n -r 11025 -c 1 -b 16 "$E2E_TMP/tone.wav" synth $(( secs + 120 )) sine "$tone" vol 0.5 ||
    fail "sox could not make the tone"
paplay "$E2E_TMP/tone.wav" >/dev/null 2>&1 &
E2E_PIDS+=($!)

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
coll=$(open_collection "$menu" single "$work/soak.dat")
width=$(xdotool getwindowgeometry "$coll" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
click "$coll" $(( width / 6 )) 28 # Start Collection
for _ in $(seq 100); do [ -s "$work/soak.dat" ] && break; sleep 0.05; done
wait_next_line "$work/soak.dat"
first_lines=$seen_lines first_time=$seen_time

sleep "$settle"
rss_start=$(rss_kib "$QUORVEX_PID")
sleep "$(awk -v s="$secs" -v t0="$first_time" -v t="$(now)" 'BEGIN { w = s - (t - t0) - 1; print (w > 0 ? w : 0) }')"
wait_next_line "$work/soak.dat"
last_lines=$seen_lines last_time=$seen_time
rss_end=$(rss_kib "$QUORVEX_PID")

click "$coll" $(( width * 5 / 6 )) 28 # End Collection, Return to Menu
wait_gone 'Data Collection \(' 10
kill -0 "$QUORVEX_PID" 2>/dev/null || fail "the program ended"
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"

total=$(lines_in "$work/soak.dat")
[ "$total" -ge "$last_lines" ] || fail "the file lost lines: $total after $last_lines"
# Every line: its index, one "%f" field, and the tone within 1.5 % once the server delivers it
# (until then a line holds 0 Hz; the first second or so).
awk -F '\t' -v tone="$tone" '
    NF != 2 || $1 != NR - 1 || $2 !~ /^[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/ {
        print "line " NR ": " $0; exit 1 }
    $2 >= tone * 0.985 && $2 <= tone * 1.015 { started = 1; next }
    started || NR > 30 { print "line " NR " off the tone: " $0; exit 1 }' "$work/soak.dat" ||
    fail "soak.dat is not all well-formed lines of the tone"

span=$(awk -v a="$first_time" -v b="$last_time" 'BEGIN { printf "%.3f", b - a }')
lines=$(( last_lines - first_lines ))
expected=$(awk -v s="$span" -v p="$period" 'BEGIN { printf "%.1f", s * 1000 / p }')
report="$lines lines in $span s (expected $expected at one per $period ms); VmRSS ${rss_start} kB after ${settle} s, ${rss_end} kB at the end"
echo "soak: $report"
awk -v n="$lines" -v e="$expected" 'BEGIN { d = (n - e) / e; exit !(d <= 0.02 && d >= -0.02) }' ||
    fail "line count off by more than 2 %: $report"
# AddressSanitizer holds freed memory in a quarantine of up to 256 MiB before reusing it, so
# its resident size grows with every allocation whatever the program keeps: the memory check
# means something only for a program built without it.
if ldd "$QUORVEX_BIN" 2>/dev/null | grep -q 'libasan'; then
    echo "soak: resident memory not compared: the program is built with AddressSanitizer"
else
    [ $(( rss_end - rss_start )) -le 5120 ] && [ $(( rss_start - rss_end )) -le 5120 ] ||
        fail "resident memory moved by more than 5 MiB: $report"
fi
grep -Eiq 'assert|Sanitizer|runtime error|CRITICAL|^Error' "$E2E_TMP/stderr.txt" &&
    fail "stderr: $(cat "$E2E_TMP/stderr.txt")"
echo "soak ($secs s): ok"
