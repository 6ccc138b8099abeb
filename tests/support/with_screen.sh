#!/usr/bin/env bash
# with_screen.sh WIDTHxHEIGHT CMD...: runs CMD on an X server of its own of that size, with a
# window manager (openbox) placing and decorating the windows as on a small laptop's desktop,
# and exits with CMD's status. Both servers are stopped by their PIDs when CMD ends.
set -u
size=$1
shift
tmp=$(mktemp -d /tmp/quorvex-screen.XXXXXX)
pids=()
cleanup()
{
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
d=
for _ in $(seq 200); do
    d=$(tr -dc 0-9 <"$tmp/display" 2>/dev/null)
    [ -n "$d" ] && break
    sleep 0.05
done
[ -n "$d" ] || { echo "Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$d" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none
# The window manager's own settings, so that none of the user's change what it does.
HOME="$tmp" openbox --sm-disable >"$tmp/wm.log" 2>&1 &
pids+=($!)
# It is managing once it names itself on the root window.
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { echo "openbox did not start: $(cat "$tmp/wm.log")" >&2; exit 1; }
"$@"
