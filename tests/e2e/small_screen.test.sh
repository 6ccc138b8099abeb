#!/usr/bin/env bash
# The file dialog on a 1024 x 600 screen, without a window manager and then with one (openbox):
# "Process Data File" opens it inside the screen, whatever size the toolkit would give it of
# itself (some 1100 x 820 pixels); Escape closes it and the menu goes on.
here=$(dirname "$0")
. "$here/lib.sh"

start_xvfb 1024x600
work="$E2E_TMP/work"
mkdir -p "$work"
start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')

# inside WINDOW: the window, with the frame a window manager put around it, lies on the screen.
inside()
{
    local x y w h left=0 right=0 top=0 bottom=0 extents
    eval "$(xdotool getwindowgeometry --shell "$1")"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p')
    [ -n "$extents" ] && IFS=', ' read -r left right top bottom <<<"$extents"
    [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
        [ $((x + w + right)) -le 1024 ] && [ $((y + h + bottom)) -le 600 ] ||
        fail "$2: at $x,$y, ${w}x$h (frame $left $right $top $bottom) on a 1024x600 screen"
}

for manager in none openbox; do
    if [ $manager = openbox ]; then
        HOME="$E2E_TMP" openbox --sm-disable >"$E2E_TMP/wm.log" 2>&1 &
        E2E_PIDS+=($!)
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.1
        done
        sleep 0.5
    fi
    click "$menu" 247 175 # Process Data File
    dialog=$(wait_window '^Choose a data file to process$')
    sleep 1 # the dialog's own resizes, and the manager's
    inside "$dialog" "the file dialog with window manager $manager"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
    xdotool key Escape
    wait_gone '^Choose a data file to process$'
done
inside "$menu" "the menu"
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"
echo "small screen end-to-end: ok"
