#!/usr/bin/env bash
# The spectral estimator end to end. In the built program, recording a private PulseAudio
# server: a dual-channel collection of a 440 Hz (left) / 660 Hz (right) tone with "estimator
# spectral" in default.cfg reads both tones to 0.01 % once they arrive; then a settings file
# naming an unknown estimator prints its three lines and collects with the autocorrelation.
# With quorvex-cli measure on WAV files made by sox: clean tones are read to 1e-6, tones in
# white noise at about 20 dB SNR within twice the Cramer-Rao bound, default.cfg's estimator is
# the default and --estimator overrides it, and an unknown --estimator is a usage error.
# quorvex-cli log --estimator spectral reads the server's tone to 0.01 %.
here=$(dirname "$0")
. "$here/lib.sh"

# collect single|dual FILE SECONDS: one collection through the menu, the save dialog and the
# window.
collect()
{
    local coll
    coll=$(open_collection "$menu" "$1" "$work/$2")
    # By mnemonic: with a settings problem, a notice above the buttons moves them down.
    keys "$coll" alt+s # Start Collection
    sleep "$3"
    keys "$coll" alt+r # End Collection, Return to Menu
    wait_gone 'Data Collection \('
}

start_recording_session

printf 'period 250\nestimator spectral # read at the limit\n' >"$work/default.cfg"
play_stereo_tone 60 440 660
tone_pid=$!
start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
collect dual dual.dat 5
check_tone_lines "$work/dual.dat" 2 8 0.0001 440 660
grep -q 'Error' "$E2E_TMP/stderr.txt" && fail "stderr: $(cat "$E2E_TMP/stderr.txt")"

# An unknown estimator: its message, and the autocorrelation's readings (about 0.5 % high).
kill "$tone_pid"
play_stereo_tone 60 550 550
printf 'period 250\nestimator fft\n' >"$work/default.cfg"
collect single mono.dat 3.5
check_tone_lines "$work/mono.dat" 1 4 0.015 550
awk -F '\t' '$2 > 549.945 && $2 < 550.055 { exact++ } END { exit exact > 0 }' "$work/mono.dat" ||
    fail "the autocorrelation read 550 Hz to 0.01 %: $(head -n 4 "$work/mono.dat" | tr '\n\t' '| ')"
expected=$(printf 'Error: invalid value for estimator "fft".\nValid estimators are autocorrelation or spectral.\nPrevious or default value (autocorrelation) will be used.\n\n')
# The four lines, once, among whatever the audio stack says while it looks for devices.
found=$(grep -c -x -F 'Error: invalid value for estimator "fft".' "$E2E_TMP/stderr.txt")
[ "$found" = 1 ] || fail "the estimator's message came $found times: $(cat "$E2E_TMP/stderr.txt")"
[ "$(grep -A 3 -x -F 'Error: invalid value for estimator "fft".' "$E2E_TMP/stderr.txt")" = \
    "$(printf '%s\n' "$expected" | head -n 3; echo)" ] ||
    fail "stderr for an unknown estimator: $(cat -A "$E2E_TMP/stderr.txt")"
[ "$(grep -c Error "$E2E_TMP/stderr.txt")" = 1 ] || fail "stderr: $(cat "$E2E_TMP/stderr.txt")"

click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"

# quorvex-cli measure on recordings. Float WAV files, so that only the added noise is noise.
cli="$QUORVEX_CLI"
printf '# defaults\n' >"$work/default.cfg"
sox -q -n -r 44100 -c 2 -e floating-point -b 32 "$work/clean.wav" synth 20 sine 440 sine 660 \
    remix 1 2 vol 0.5 || fail "sox could not make the clean tones"
sox -q -n -r 44100 -c 2 -e floating-point -b 32 "$work/noise.wav" synth 20 whitenoise \
    vol 0.1 || fail "sox could not make the noise"
sox -q -m -v 1 "$work/clean.wav" -v 1 "$work/noise.wav" -e floating-point -b 32 \
    "$work/noisy.wav" || fail "sox could not mix the noise in"
# The bound from the levels as sox measures them: tone amplitude A (RMS A / sqrt 2), noise RMS s,
# SNR = A^2 / (2 s^2); std(f) >= fs / (2 pi) sqrt(12 / (SNR N (N^2 - 1))), N = 11025 (250 ms).
tone_rms=$(sox "$work/clean.wav" -n remix 1 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
noise_rms=$(sox "$work/noise.wav" -n remix 1 stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
crb=$(awk -v t="$tone_rms" -v s="$noise_rms" 'BEGIN {
    snr = t * t / (s * s); n = 11025
    printf "%.9f", 44100 / (2 * 3.141592653589793) * sqrt(12 / (snr * n * (n * n - 1))) }')
snr_db=$(awk -v t="$tone_rms" -v s="$noise_rms" 'BEGIN { printf "%.1f", 20 * log(t / s) / log(10) }')

(cd "$work" && "$cli" measure clean.wav --period 250 --estimator spectral >clean.dat) ||
    fail "measure clean.wav failed"
check_tone_lines "$work/clean.dat" 2 70 0.000001 440 660
(cd "$work" && "$cli" measure noisy.wav --period 250 --estimator spectral >noisy.dat) ||
    fail "measure noisy.wav failed"
check_tone_lines "$work/noisy.dat" 2 70 0.03 440 660
awk -F '\t' -v crb="$crb" '
    { for (c = 2; c <= 3; c++) { t = c == 2 ? 440 : 660; e[c] += ($c - t) ^ 2 } n++ }
    END {
        for (c = 2; c <= 3; c++) {
            rms = sqrt(e[c] / n)
            if (rms > 2 * crb) { print "channel " c - 1 ": RMS " rms " Hz, bound " crb; exit 1 }
        }
    }' "$work/noisy.dat" || fail "noisy.wav at $snr_db dB SNR: readings beyond twice the bound"

# default.cfg's estimator is the default; --estimator wins over it.
printf 'estimator spectral\n' >"$work/default.cfg"
(cd "$work" && "$cli" measure clean.wav --period 250 >default.dat 2>err.txt) ||
    fail "measure with default.cfg's estimator failed"
cmp -s "$work/clean.dat" "$work/default.dat" || fail "default.cfg's estimator was not used"
(cd "$work" && "$cli" measure clean.wav --period 250 --estimator autocorrelation >auto.dat) ||
    fail "measure --estimator autocorrelation failed"
check_tone_lines "$work/auto.dat" 2 70 0.015 440 660
cmp -s "$work/clean.dat" "$work/auto.dat" && fail "--estimator autocorrelation was not used"

# quorvex-cli log from the same private server, still playing 550 Hz, with the spectral estimator.
printf 'period 250\n' >"$work/default.cfg"
(cd "$work" && timeout 60 "$cli" log log.dat --points 24 --estimator spectral 2>log.txt) ||
    fail "log --estimator spectral: $(cat "$work/log.txt")"
check_tone_lines "$work/log.dat" 1 4 0.0001 550

# An unknown estimator on the command line: CLI11's usage error, nothing on stdout.
(cd "$work" && "$cli" measure clean.wav --estimator fft >bad.dat 2>bad.txt) &&
    fail "--estimator fft was accepted"
[ -s "$work/bad.dat" ] && fail "--estimator fft wrote: $(head -n 2 "$work/bad.dat")"
grep -q -- '--estimator: fft not in {autocorrelation,spectral}' "$work/bad.txt" ||
    fail "--estimator fft: $(cat "$work/bad.txt")"
(cd "$work" && "$cli" log x.dat --estimator Spectral >/dev/null 2>bad.txt) &&
    fail "log --estimator Spectral was accepted"
grep -q -- '--estimator: Spectral not in {autocorrelation,spectral}' "$work/bad.txt" ||
    fail "log --estimator Spectral: $(cat "$work/bad.txt")"
[ -e "$work/x.dat" ] && fail "log with a bad --estimator created its file"

echo "spectral end-to-end: ok ($(wc -l <"$work/dual.dat") dual points; noisy WAV at $snr_db dB SNR, bound $crb Hz)"
