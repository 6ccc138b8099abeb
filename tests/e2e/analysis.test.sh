#!/usr/bin/env bash
# Processing a data file in the built program through the real dialogs: "Process Data File",
# "Generate Report", the three exports of the report window, then back to the post-collection
# window and the menu, and "Exit" with status 0. The saved files are checked byte by byte.
here=$(dirname "$0")
. "$here/lib.sh"

# wait_file PATH: waits until PATH exists and has stopped growing.
wait_file()
{
    local size=-1
    for _ in $(seq 100); do
        if [ -s "$1" ]; then
            [ "$(stat -c %s "$1")" = "$size" ] && return 0
            size=$(stat -c %s "$1")
        fi
        sleep 0.1
    done
    fail "$1 was not written"
}

start_xvfb
# The file chooser keeps its settings in memory, not in a dconf daemon this session lacks.
export GSETTINGS_BACKEND=memory
work="$E2E_TMP/work"
mkdir -p "$work"
printf 'peak_threshold 10\ngraph_image_w 320\ngraph_image_h 150\n' >"$work/default.cfg"
# The first channel is the worked example of the report; the second has one peak at row 3; the
# last row lies below the baseline on both channels and is clipped to it.
printf '%s\n' $'0\t100.000000\t100.000000' $'1\t120.000000\t100.000000' \
    $'2\t150.000000\t100.000000' $'3\t130.000000\t130.000000' $'4\t140.000000\t100.000000' \
    $'5\t100.000000\t100.000000' $'6\t95.000000\t90.000000' >"$work/input.dat"

start_quorvex "$work"
menu=$(wait_window '^Quorvex \(Trel 3\)$')
click "$menu" 247 175 # Process Data File
answer_file_dialog '^Choose a data file to process$' "$work/input.dat"
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5

click_button "$post" 0 2 # Generate Report
report=$(wait_window '^Quorvex \(Trel 3\) - Report$')
wait_gone 'Post Collection Data Selection'
sleep 0.5

mkdir -p "$work/out"
click_button "$report" 0 4 # Save Processed Data
answer_file_dialog '^Choose a file to save the processed data to$' "$work/out/processed.dat"
wait_file "$work/out/processed.dat"
click_button "$report" 1 4 # Save Graph Image
# Accepted as offered: the dialog proposes a name made from the data file's, in the folder
# where the processed data went.
dlg=$(wait_window '^Choose a file to save the image to$')
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.5
xdotool key --window "$dlg" Return
wait_gone '^Choose a file to save the image to$'
wait_file "$work/out/input-graph.bmp"
mv "$work/out/input-graph.bmp" "$work/out/graph.bmp"
click_button "$report" 2 4 # Save Report
answer_file_dialog '^Choose a file to save the report to$' "$work/out/report.txt"
wait_file "$work/out/report.txt"

expected_data=$(printf '%s\n' $'0\t100.000000\t100.000000' $'1\t120.000000\t100.000000' \
    $'2\t150.000000\t100.000000' $'3\t130.000000\t130.000000' $'4\t140.000000\t100.000000' \
    $'5\t100.000000\t100.000000' $'6\t100.000000\t100.000000')
[ "$(cat "$work/out/processed.dat")" = "$expected_data" ] ||
    fail "processed data: $(cat "$work/out/processed.dat")"
[ "$(tail -c 1 "$work/out/processed.dat" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "processed data does not end with a line end"
cmp "$work/out/report.txt" "$QUORVEX_TEST_DATA/report_analysis_expected.txt" ||
    fail "report differs: $(cat "$work/out/report.txt")"
# BMP header: "BM", width at byte 18, height at 22 (little-endian), 24 bits per pixel at 28.
[ "$(head -c 2 "$work/out/graph.bmp")" = BM ] || fail "graph.bmp is no BMP"
read -r width height < <(od -An -t u4 -j 18 -N 8 "$work/out/graph.bmp")
bpp=$(od -An -t u2 -j 28 -N 2 "$work/out/graph.bmp" | tr -d ' ')
[ "$width $height $bpp" = "320 150 24" ] || fail "graph.bmp is ${width}x${height}x$bpp"

click_button "$report" 3 4 # Return to Post-Collection
wait_gone '^Quorvex \(Trel 3\) - Report$'
post=$(wait_window 'Post Collection Data Selection')
sleep 0.5
click_button "$post" 1 2 # Return to Main Menu
wait_gone 'Post Collection Data Selection'
menu=$(wait_window '^Quorvex \(Trel 3\)$')
click "$menu" 247 225 # Exit
status=$(wait_exit "$QUORVEX_PID")
[ "$status" = 0 ] || fail "exit status $status"

[ -s "$E2E_TMP/stderr.txt" ] &&
    fail "stderr was: $(cat "$E2E_TMP/stderr.txt")"
echo "analysis end-to-end: ok"
