#!/usr/bin/env bash
# "Start Collection" with no audio server: the built program prints why recording could not
# start, and nothing else (the audio libraries' probing stays quiet), closes the collection
# window without writing the data file, and the menu stays usable.
here=$(dirname "$0")
. "$here/lib.sh"

start_xvfb
# The only sound path is a PulseAudio server at a socket where none listens (and none is to be
# started), so no other server on this machine is reached.
export HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime" PULSE_SERVER="unix:$E2E_TMP/none"
export JACK_NO_START_SERVER=1 GSETTINGS_BACKEND=memory
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
work="$E2E_TMP/work"
mkdir -p "$work"
printf "# defaults\n" >"$work/default.cfg"

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
coll=$(open_collection "$menu" dual "$work/never.dat")
click_button "$coll" 0 3 # Start Collection
wait_gone 'Data Collection \(' 10

expected='Error opening recording stream: No default input device available'
for _ in $(seq 50); do grep -q '^Error opening' "$E2E_TMP/stderr.txt" && break; sleep 0.1; done
[ "$(cat "$E2E_TMP/stderr.txt")" = "$expected" ] ||
    fail "stderr, expected only '$expected': $(cat "$E2E_TMP/stderr.txt")"
[ -e "$work/never.dat" ] && fail "the data file was created"
kill -0 "$QUORVEX_PID" 2>/dev/null || fail "the program ended"

# The menu is free again: the collection button opens its dialog.
click "$menu" 247 75 # Data Collection (single channel)
dlg=$(wait_window '^Choose a file to save the raw data to$')
xdotool windowfocus --sync "$dlg" 2>/dev/null || xdotool windowfocus "$dlg"
sleep 0.3
xdotool key Escape
wait_gone '^Choose a file to save the raw data to$'
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
[ "$(cat "$E2E_TMP/stderr.txt")" = "$expected" ] ||
    fail "whole stderr at the end: $(cat "$E2E_TMP/stderr.txt")"
echo "collection without audio end-to-end: ok"
