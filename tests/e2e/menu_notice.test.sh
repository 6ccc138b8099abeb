#!/usr/bin/env bash
# The main menu's notice on screen: an invalid data file and a collection that cannot start
# (no audio server) each show a notice in the band above the buttons, the band is empty again
# once a notice is dismissed, stderr holds exactly the program's lines, and the menu stays
# usable throughout. The band is compared as pixels read
# back from the X server (xwd), so no accessibility layer is needed.
here=$(dirname "$0")
. "$here/lib.sh"

start_xvfb
# No sound anywhere: a PulseAudio server at a socket where none listens.
export HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime" PULSE_SERVER="unix:$E2E_TMP/none"
export JACK_NO_START_SERVER=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
work="$E2E_TMP/work"
mkdir -p "$work"
printf "# defaults\n" >"$work/default.cfg"
printf '0\t440.000000\n1\t441.000000 x\n' >"$work/bad-token.dat"

# band WINDOW: a digest of the window's top 48 rows of pixels, the band above the buttons.
band()
{
    local dump="$E2E_TMP/window.xwd" header size ncolors stride
    xdotool mousemove 1200 1000 # no hover highlight in the picture
    sleep 0.7                   # the toolkit's redraw after hover and show transitions
    xwd -silent -id "$1" >"$dump" || fail "xwd could not read window $1"
    header=$(od -An -v -tu4 --endian=big -N100 "$dump") || fail "xwd wrote no header"
    set -- $header
    size=$1 stride=${13} ncolors=${20}
    tail -c +$((size + ncolors * 12 + 1)) "$dump" | head -c $((stride * 48)) | md5sum | cut -d' ' -f1
}

# wait_band_change WINDOW DIGEST: waits until the band is no longer DIGEST; prints the new one.
wait_band_change()
{
    local now
    for _ in $(seq 20); do
        now=$(band "$1")
        [ "$now" != "$2" ] && { echo "$now"; return 0; }
    done
    fail "the band above the menu's buttons did not change"
}

# wait_band_back WINDOW DIGEST: waits until the band is DIGEST again.
wait_band_back()
{
    for _ in $(seq 20); do
        [ "$(band "$1")" = "$2" ] && return 0
    done
    fail "the band above the menu's buttons did not come back to its empty look"
}

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
sleep 0.5
empty=$(band "$menu")

# An invalid file: the check's lines on stderr, and a notice on screen.
click "$menu" 247 175 # Process Data File
answer_file_dialog '^Choose a data file to process$' "$work/bad-token.dat"
wait_gone '^Choose a data file to process$'
for _ in $(seq 50); do grep -q 'could not be loaded' "$E2E_TMP/stderr.txt" && break; sleep 0.1; done
expected="Invalid token in line 2
Input file $work/bad-token.dat could not be loaded."
actual=$(cat "$E2E_TMP/stderr.txt")
[ "$actual" = "$expected" ] || fail "stderr was:
$actual
expected:
$expected"
xdotool search --onlyvisible --name 'Post Collection' >/dev/null 2>&1 &&
    fail "an invalid file opened the post-collection window"
shown=$(wait_band_change "$menu" "$empty")

# Its close button (right end of the band) dismisses it: the band is as it was.
click "$menu" 440 24
wait_band_back "$menu" "$empty"
[ "$(cat "$E2E_TMP/stderr.txt")" = "$expected" ] || fail "dismissing printed: $(cat "$E2E_TMP/stderr.txt")"

# A collection that cannot start: the collection window closes, the reason is on stderr and
# in a notice, and the menu's buttons work again.
coll=$(open_collection "$menu" dual "$work/never.dat")
click_button "$coll" 0 3 # Start Collection
wait_gone 'Data Collection \(' 10
for _ in $(seq 50); do grep -q '^Error opening recording' "$E2E_TMP/stderr.txt" && break; sleep 0.1; done
expected="$expected

Error opening recording stream: No default input device available" # after the check's empty line
actual=$(cat "$E2E_TMP/stderr.txt")
[ "$actual" = "$expected" ] || fail "stderr was:
$actual
expected:
$expected"
[ -e "$work/never.dat" ] && fail "the data file was created"
collection=$(wait_band_change "$menu" "$empty")
[ "$collection" != "$shown" ] || fail "the collection's notice looks like the invalid file's"
click "$menu" 440 24 # dismissed like the first
wait_band_back "$menu" "$empty"

click "$menu" 247 75 # Data Collection (single channel): the menu is usable
dlg=$(wait_window '^Choose a file to save the raw data to$')
xdotool windowfocus --sync "$dlg" 2>/dev/null || xdotool windowfocus "$dlg"
sleep 0.3
xdotool key Escape
wait_gone '^Choose a file to save the raw data to$'
kill -0 "$QUORVEX_PID" 2>/dev/null || fail "the program ended"
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
echo "menu notices end-to-end: ok"
