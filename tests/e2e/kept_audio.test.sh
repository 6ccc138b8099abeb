#!/usr/bin/env bash
# A collection that keeps its audio (keep_audio yes), through the real menu, save dialog and
# collection window, recording a private PulseAudio server's 440 Hz (left) / 660 Hz (right)
# tone; the run ends by its stop rule, the server going away, while the window stays open.
# Its audio is finished there and then: as long as its lines (lines x seconds a line, within
# one period, with the silence before the input's first frames; the last line only as far as
# the server went on), and no longer once the window has gone; measured again with
# quorvex-cli measure --like it gives the run's lines.
here=$(dirname "$0")
. "$here/lib.sh"

start_recording_session
printf 'period 200\nkeep_audio yes\n' >"$work/default.cfg"
play_stereo_tone 120 440 660
start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')

coll=$(open_collection "$menu" dual "$work/kept.dat")
click_button "$coll" 0 3 # Start Collection
sleep 5
kill "$PULSE_PID"
for _ in $(seq 100); do grep -q '^Error: Recording stopped' "$E2E_TMP/stderr.txt" && break; sleep 0.1; done
stopped=$(grep '^Error: Recording stopped' "$E2E_TMP/stderr.txt") || fail "the run did not stop with the server"
lines=$(wc -l <"$work/kept.dat")
[ "$stopped" = "Error: Recording stopped after $lines points: the sound input was lost." ] ||
    fail "stop: $stopped ($lines lines)"
[ "$lines" -ge 15 ] || fail "only $lines lines before the server ended"
check_tone_lines "$work/kept.dat" 2 10 0.015 440 660

# The window is still open and its audio already finished: 4410 frames (0.2 s) a line.
audio="$work/kept.dat.flac"
sleep 0.5
frames=$(soxi -s "$audio") || fail "the audio is not finished while the window is open"
[ "$(soxi -c "$audio")" = 2 ] && [ "$(soxi -r "$audio")" = 22050 ] || fail "audio: $(soxi "$audio")"
# The server went in the middle of the last line's period, so that line measured only the
# frames that came before (the blocks' last "measure,FIRST,FRAMES" with FRAMES under a period,
# 1024 when it went at once); lines measured after it, before the stream said so, took none
# ("measure,FIRST,0"). The audio holds what came: the lines before in full, and those frames.
read -r after last < <(awk -F, '$1 == "measure" { if ($3 == 0) n++; else { n = 0; f = $3 } }
    END { print n + 0, (f > 4410 ? 4410 : f + 0) }' "$audio.blocks")
diff=$((frames - (lines - after - 1) * 4410 - last))
[ "$diff" -ge -4410 ] && [ "$diff" -le 4410 ] ||
    fail "$audio holds $frames frames for $lines lines of 4410 (the last with $last, $after without input after it): $(head -n 4 "$audio.blocks") ... $(tail -n 4 "$audio.blocks")"
grep -q "\"line_count\": $lines," "$work/kept.dat.json" &&
    grep -q "\"audio_file\": \"$audio\"" "$work/kept.dat.json" ||
    fail "run record: $(cat "$work/kept.dat.json")"

# Measured again as the run measured it: the same lines (the values within 1e-6, relative).
"$QUORVEX_CLI" measure "$audio" --like "$work/kept.dat" >"$work/again.dat" 2>"$work/measure-err.txt" ||
    fail "measure --like: $(cat "$work/measure-err.txt")"
[ -s "$work/measure-err.txt" ] && fail "measure --like said: $(cat "$work/measure-err.txt")"
[ "$(wc -l <"$work/again.dat")" = "$lines" ] || fail "measured again: $(wc -l <"$work/again.dat") lines of $lines"
paste "$work/kept.dat" "$work/again.dat" | awk -F'\t' '
    NF != 6 || $1 != $4 { bad = 1 }
    { for (c = 2; c <= 3; c++) { d = $c - $(c + 3); if (d < 0) d = -d; if (d > 1e-6 * $c) bad = 1 } }
    END { exit bad }' || fail "measured again: $(paste "$work/kept.dat" "$work/again.dat" | head -n 5)"

click_button "$coll" 2 3 # End Collection, Return to Menu
wait_gone 'Data Collection \(' 10
[ "$(soxi -s "$audio")" = "$frames" ] || fail "the audio grew after the stop: $(soxi -s "$audio") of $frames"
[ "$(wc -l <"$work/kept.dat")" = "$lines" ] || fail "lines after the stop"
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
# PortAudio's ALSA layer reports the lost server in lines of its own; ours is the one above.
[ "$(grep '^Error' "$E2E_TMP/stderr.txt")" = "$stopped" ] || fail "stderr: $(cat "$E2E_TMP/stderr.txt")"
grep -Eiq 'assert|Sanitizer|runtime error|CRITICAL' "$E2E_TMP/stderr.txt" &&
    fail "stderr: $(cat "$E2E_TMP/stderr.txt")"
echo "kept audio end-to-end: ok ($lines lines, $frames frames)"
