#!/usr/bin/env bash
# with_pulse.sh PROGRAM [ARGS]: runs PROGRAM against a private PulseAudio server whose default
# source records a stereo tone of 440 Hz (left) and 660 Hz (right).
. "$(dirname "$0")/../e2e/lib.sh"
start_pulse
play_stereo_tone 60 440 660
"$@"
