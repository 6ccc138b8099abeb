#!/usr/bin/env bash
# instrument_notes.test.sh: both estimators on notes of eight instruments rendered from the
# General MIDI soundfont (every fifth semitone of each instrument's range; the whole set is
# scripts/instrument_notes.sh). Needs INSTRUMENT_NOTES (the built tool).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-notes.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/notes_midi.py" 5 "$work/notes.mid" "$work/notes.txt"
# No reverb or chorus: a note's tail must not reach the next one.
fluidsynth -ni -q -R 0 -C 0 -g 0.6 -r 44100 -F "$work/notes.wav" "$soundfont" "$work/notes.mid" \
    >/dev/null
"$INSTRUMENT_NOTES" "$work/notes.wav" "$work/notes.txt"
