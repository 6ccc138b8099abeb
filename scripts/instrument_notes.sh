#!/usr/bin/env bash
# instrument_notes.sh [ARGS...]: the estimators on every semitone of eight instruments' ranges
# (328 notes, 110-2100 Hz) rendered from the General MIDI soundfont, after the test command has
# built everything. ARGS go to the tool: --notes lists every note, --block-ms and --offset-ms
# choose the measured block (default 250 ms from 300 ms after each onset).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-notes.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/tests/dsp/notes_midi.py" 1 "$work/notes.mid" "$work/notes.txt"
fluidsynth -ni -q -R 0 -C 0 -g 0.6 -r 44100 -F "$work/notes.wav" \
    /usr/share/sounds/sf2/FluidR3_GM.sf2 "$work/notes.mid" >/dev/null
"$here/build/tests/dsp/instrument_notes" "$work/notes.wav" "$work/notes.txt" "$@"
