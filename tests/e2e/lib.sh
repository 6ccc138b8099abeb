# lib.sh: shared helpers for the end-to-end tests (sourced, never run). Each test gets its own
# X server, its own audio server and its own scratch folder; every process started here is
# recorded and stopped by its PID when the test exits.
set -u

E2E_PIDS=()
E2E_TMP=$(mktemp -d /tmp/quorvex-e2e.XXXXXX)

e2e_cleanup()
{
    local pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill "$pid" 2>/dev/null && { for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done; kill -9 "$pid" 2>/dev/null; }
    done
    [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT
trap 'exit 1' TERM # a failure inside $(...) ends the whole test through here

# Prints the reason, and what the program and the X server said, then ends the test.
fail()
{
    echo "FAIL: $*" >&2
    local log
    for log in "$E2E_TMP/stderr.txt" "$E2E_TMP/xvfb.log"; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):" >&2; tail -n 20 "$log" >&2; }
    done
    [ "$BASHPID" = "$$" ] || kill -TERM "$$" # called in a command substitution
    exit 1
}

# start_xvfb [WIDTHxHEIGHT]: starts a private Xvfb (1280x1024 unless told) and exports DISPLAY.
# The server picks a free display number itself and reports it once it accepts connections, so
# tests started side by side never share one.
start_xvfb()
{
    local d=
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$E2E_TMP/xvfb.display" \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    E2E_PIDS+=($XVFB_PID)
    for _ in $(seq 200); do
        d=$(tr -dc 0-9 <"$E2E_TMP/xvfb.display" 2>/dev/null)
        [ -n "$d" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$d" ] || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$d"
    xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
}

# Starts a private PulseAudio server whose null sink's monitor is the default source, so that
# whatever play_tone plays is what PortAudio's default ALSA device records.
start_pulse()
{
    export XDG_RUNTIME_DIR="$E2E_TMP/pulse-runtime" HOME="$E2E_TMP/home"
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
        -L module-native-protocol-unix -L "module-null-sink sink_name=qvnull" \
        >"$E2E_TMP/pulse.log" 2>&1 &
    PULSE_PID=$!
    E2E_PIDS+=($PULSE_PID)
    for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink qvnull && pactl set-default-source qvnull.monitor ||
        fail "PulseAudio did not start"
}

# start_recording_session: a private X server and sound server for a test that records, the
# file chooser's settings kept in memory (no dconf daemon runs here), and an empty work folder,
# whose path it sets in work.
start_recording_session()
{
    start_xvfb
    start_pulse
    export GSETTINGS_BACKEND=memory
    work="$E2E_TMP/work"
    mkdir -p "$work"
}

# play_tone SECONDS FREQ_LEFT [FREQ_RIGHT]: a stereo sine (both channels FREQ_LEFT when no right
# frequency is given) played in the background into the null sink.
play_tone()
{
    local secs=$1 left=$2 right=${3:-$2}
    local wav="$E2E_TMP/tone-$left-$right.wav"
    sox -q -n -r 44100 -c 2 -b 16 "$wav" synth "$secs" sine "$left" sine "$right" remix 1 2 \
        vol 0.5 || fail "sox could not make the tone"
    paplay "$wav" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
}

# start_quorvex WORKDIR: runs the built program in WORKDIR with stderr captured in
# $E2E_TMP/stderr.txt; sets QUORVEX_PID. A small parent keeps its exit status in
# $E2E_TMP/exit.PID for wait_exit, which runs in a command substitution and so could not wait
# for it itself.
start_quorvex()
{
    local pidfile="$E2E_TMP/quorvex.pid"
    rm -f "$pidfile"
    # No accessibility bus and no session bus here: keep their warnings out of the stderr that
    # tests compare (the file chooser would try to store its settings through dconf).
    (
        cd "$1" || exit 1
        NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory "$QUORVEX_BIN" 2>"$E2E_TMP/stderr.txt" &
        pid=$!
        echo "$pid" >"$pidfile"
        wait "$pid"
        echo $? >"$E2E_TMP/exit.$pid"
    ) &
    E2E_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$pidfile" ] && break; sleep 0.05; done
    QUORVEX_PID=$(cat "$pidfile") || fail "the program did not start"
    E2E_PIDS+=($QUORVEX_PID)
}

# wait_window TITLE_REGEX [SECONDS]: prints the id of the first visible window whose name
# matches, waiting for it to appear.
wait_window()
{
    local id tries=$(( ${2:-20} * 10 ))
    for _ in $(seq "$tries"); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window named '$1' appeared"
}

# wait_gone TITLE_REGEX [SECONDS]
wait_gone()
{
    local tries=$(( ${2:-20} * 10 ))
    for _ in $(seq "$tries"); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "window '$1' is still there"
}

# click WINDOW X Y: a left click at window-relative coordinates.
click()
{
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.2 click 1
    sleep 0.3
}

# click_button WINDOW INDEX COUNT: clicks the INDEX-th (from 0) of COUNT buttons that share the
# top row of the window equally (proportion 1, border 8, 40 pixels high).
click_button()
{
    local w
    w=$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    click "$1" $(( w * (2 * $2 + 1) / (2 * $3) )) 28
}

# keys WINDOW KEY: a key press through XTEST to the window, focused first (GTK ignores synthetic
# key events), e.g. a button's mnemonic: buttons whose place moves (below a notice band) are
# pressed so.
keys()
{
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.3
    xdotool key "$2"
}

# answer_file_dialog TITLE_REGEX PATH: types PATH into the GTK file chooser and accepts it.
# Keys go through XTEST to the focused window: GTK ignores synthetic (XSendEvent) key events.
# On a loaded machine the chooser may still be completing the typed name when Return comes, and
# then takes it for the completion: the path is typed again until the dialog has gone.
answer_file_dialog()
{
    local dlg attempt
    dlg=$(wait_window "$1")
    for attempt in 1 2 3; do
        sleep 0.5
        xdotool windowfocus --sync "$dlg" 2>/dev/null || xdotool windowfocus "$dlg"
        sleep 0.3
        xdotool key ctrl+l
        sleep 0.3
        xdotool key ctrl+a
        xdotool type --delay 15 "$2"
        sleep 1
        xdotool key Return
        for _ in $(seq 30); do
            xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
            sleep 0.1
        done
        # An overwrite question may be what is left: the caller answers it.
        [ -n "${E2E_EXPECT_CONFIRM:-}" ] && return 0
    done
    fail "the file dialog '$1' did not accept $2"
}

# wait_exit PID [SECONDS]: waits for a program started by start_quorvex to end and prints its
# exit status.
wait_exit()
{
    local tries=$(( ${2:-20} * 10 ))
    for _ in $(seq "$tries"); do
        [ -s "$E2E_TMP/exit.$1" ] && { cat "$E2E_TMP/exit.$1"; return 0; }
        sleep 0.1
    done
    fail "process $1 did not end"
}

# play_stereo_tone SECONDS FREQ_LEFT FREQ_RIGHT [RATE]: like play_tone, with the file's sample
# rate chosen (default 44100); the variables are set one by one, so set -u accepts them.
play_stereo_tone()
{
    local secs=$1 left=$2 right=$3 rate=${4:-44100}
    local wav="$E2E_TMP/stereo-$left-$right-$rate.wav"
    sox -q -n -r "$rate" -c 2 -b 16 "$wav" synth "$secs" sine "$left" sine "$right" \
        remix 1 2 vol 0.5 || fail "sox could not make the tone"
    paplay "$wav" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
}

# check_tone_lines FILE CHANNELS MIN_LINES TOLERANCE FREQ...: at least MIN_LINES measured
# lines, consecutive indices from 0, CHANNELS tab-separated "%f" fields after the index, and
# every value within TOLERANCE (relative) of its channel's tone once the tone has been measured.
# The server takes about a second to deliver the first frames, and until a channel has been
# measured once it counts as 0 Hz, so the first few lines may hold 0 or (with points_avg above
# 1) a mean of 0 and the tone: at most 12 such lines, none above the tone.
check_tone_lines()
{
    local file=$1 channels=$2 min=$3 tolerance=$4
    shift 4
    [ -f "$file" ] || fail "$file was not written"
    awk -F '\t' -v channels="$channels" -v min="$min" -v tol="$tolerance" -v tones="$*" '
        BEGIN { split(tones, tone, " "); started = 0; lead = 0; good = 0 }
        {
            if (NF != channels + 1) { print "line " NR ": " NF " fields: " $0; bad = 1; exit }
            if ($1 != NR - 1) { print "line " NR ": index " $1; bad = 1; exit }
            inRange = 1
            for (c = 1; c <= channels; c++) {
                if ($(c + 1) !~ /^[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) {
                    print "line " NR ": not %f: " $(c + 1); bad = 1; exit
                }
                v = $(c + 1) + 0; t = tone[c]
                if (v < t * (1 - tol) || v > t * (1 + tol)) {
                    inRange = 0
                    if (started || v > t * (1 + tol)) {
                        print "line " NR ": channel " c " at " v " Hz, tone " t; bad = 1; exit
                    }
                }
            }
            if (inRange) { started = 1; good++ } else if (++lead > 12) {
                print "line " NR ": still no tone"; bad = 1; exit
            }
        }
        END {
            if (bad) exit 1
            if (good < min) { print good " measured lines, expected at least " min; exit 1 }
        }' "$file" || fail "$file: $(awk 'NR <= 24' "$file" | tr '\n\t' '| ')"
}

# open_collection MENU single|dual PATH: opens the collection window from the menu's "Data
# Collection" button for one channel or two, on the data file PATH answered in the save dialog,
# and prints the window's id once it shows.
open_collection()
{
    local y name
    case $2 in
        single) y=75 ;;
        dual) y=125 ;;
        *) fail "open_collection: single or dual, not '$2'" ;;
    esac
    click "$1" 247 "$y"
    answer_file_dialog '^Choose a file to save the raw data to$' "$3"
    name=$(basename "$3")
    wait_window "Data Collection \\(.*${name//./\\.}\\)\$"
    sleep 0.5
}

# collect_stepped_tone WORKDIR NAME: the program, started in WORKDIR with peak_threshold 30 in
# its default.cfg, collects one channel into WORKDIR/NAME from the menu while a tone steps 500,
# 440, 700 and back to 440 Hz (the 700 Hz stretch is a peak); "End Collection, Analyze Data"
# ends it in the last stretch. Sets POST to the post-collection window it opens. Needs
# start_xvfb and start_pulse first.
collect_stepped_tone()
{
    local work=$1 name=$2 seg secs freq menu coll
    mkdir -p "$work"
    printf 'peak_threshold 30\n' >"$work/default.cfg"
    for seg in "2 500" "2 440" "1.5 700" "5 440"; do
        read -r secs freq <<<"$seg"
        sox -q -n -r 44100 -c 2 -b 16 "$E2E_TMP/seg-$freq-$secs.wav" synth "$secs" \
            sine "$freq" vol 0.5 || fail "sox could not make the tone"
    done
    sox -q "$E2E_TMP/seg-500-2.wav" "$E2E_TMP/seg-440-2.wav" "$E2E_TMP/seg-700-1.5.wav" \
        "$E2E_TMP/seg-440-5.wav" "$E2E_TMP/tone.wav" || fail "sox could not join the tone"

    start_quorvex "$work"
    menu=$(wait_window '^Quorvex \(Trel 3\)$')
    coll=$(open_collection "$menu" single "$work/$name")
    paplay "$E2E_TMP/tone.wav" >/dev/null 2>&1 &
    E2E_PIDS+=($!)
    sleep 0.3
    click_button "$coll" 0 3 # Start Collection
    sleep 6.5
    click_button "$coll" 1 3 # End Collection, Analyze Data
    POST=$(wait_window 'Post Collection Data Selection')
    wait_gone 'Data Collection \('
    sleep 0.5
}

# Runs $cli on each case of the table on standard input, "what|arguments|stderr": each must exit
# with status 1, print that one line on stderr and nothing on stdout (caught in out.txt and
# err.txt of the working folder, removed after each case), and leave the caller's `state` (a
# function the test defines: what the folder holds) as it was before the table. The arguments
# are split at blanks; a case that would hang (a FIFO read by mistake) meets a timeout.
expect_refusals()
{
    local what args expected status before
    before=$(state)
    while IFS='|' read -r what args expected; do
        # shellcheck disable=SC2086 # the arguments are words without blanks
        timeout 20 "$cli" $args > out.txt 2> err.txt < /dev/null
        status=$?
        [ "$status" = 1 ] || fail "$what: exit status $status: $(cat err.txt)"
        [ "$(cat err.txt)" = "$expected" ] || fail "$what: $(cat err.txt)"
        [ -s out.txt ] && fail "$what: printed $(cat out.txt)"
        rm -f out.txt err.txt
        [ "$(state)" = "$before" ] || fail "$what: the folder changed: $(ls -A)"
    done
}
