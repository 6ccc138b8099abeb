#!/usr/bin/env bash
# fuzz.sh --replay: builds the libFuzzer targets (as below) and replays each one's saved inputs
# once, deterministically, through CTest (label fuzz); the test command runs this. Fails when a
# target crashes, leaks or reports, or when no replay ran at all.
# fuzz.sh [SECONDS | --runs COUNT] [--workers N] [TARGET...]: builds the libFuzzer targets with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz, seeds each from the test
# fixtures and the hand-made seeds in tests/fuzz/seeds, and runs all of them in parallel, for
# SECONDS each (default 30, as the test command does) or until each has executed COUNT inputs
# (the long run). --workers N runs N processes per target on one shared corpus, which share
# out the COUNT executions (each does COUNT / N) or all run for SECONDS. Names after that
# pick some of the targets; by default all of them run.
# Exits non-zero on any crash, leak, timeout, memory blow-up or sanitizer report, and prints
# the path of the input that reproduces it; prints each target's executions and executions
# per second.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 --replay | [SECONDS | --runs COUNT] [--workers N] [TARGET...]"
build="$here/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
flags="$flags -fno-omit-frame-pointer -g"
configure()
{
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="$flags" -DQUORVEX_FUZZ=ON -DQUORVEX_TESTS=ON -DQUORVEX_BENCH=OFF \
        >/dev/null
}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/tests/sanitizers/ubsan.supp"
if [ "${1:-}" = --replay ]; then
    [ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
    configure
    cmake --build "$build" --target LineReaderFuzz ConfigurationFuzz DataFileFuzz PeakReportFuzz \
        -j"${QUORVEX_JOBS:-$(nproc)}"
    exec ctest --test-dir "$build" -L fuzz --no-tests=error --output-on-failure
fi
count=
if [ "${1:-}" = --runs ]; then
    [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
    count=$2
    what="$2 executions"
    shift 2
else
    seconds=30
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
        seconds=$1
        shift
    fi
    limit="-max_total_time=$seconds"
    what="$seconds s"
fi
workers=1
if [ "${1:-}" = --workers ]; then
    [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
    workers=$2
    shift 2
fi
if [ -n "$count" ]; then
    limit="-runs=$(((count + workers - 1) / workers))"
fi
findings="$build/findings"
all="LineReaderFuzz ConfigurationFuzz DataFileFuzz PeakReportFuzz"
targets=${*:-$all}
for target in $targets; do
    [[ " $all " == *" $target "* ]] || { echo "$0: no fuzz target $target ($all)" >&2; exit 2; }
done

configure
# shellcheck disable=SC2086
cmake --build "$build" --target $targets -j"${QUORVEX_JOBS:-$(nproc)}"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-fuzz.XXXXXX")
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Seeds: settings files for the settings target, data files (and hand-made seeds) for the
# others; the line reader takes every text fixture there is.
seed()
{
    local target=$1
    shift
    mkdir -p "$work/$target/corpus"
    local f
    for f in "$@"; do
        [ -f "$f" ] && cp "$f" "$work/$target/corpus/$(basename "$(dirname "$f")")-$(basename "$f")"
    done
    return 0
}
shopt -s nullglob
data=("$here"/tests/data/*.dat "$here"/tests/fuzz/seeds/data/*)
seed LineReaderFuzz "$here"/tests/data/* "$here"/tests/fuzz/seeds/*/* "$here/default.cfg"
seed ConfigurationFuzz "$here"/tests/data/*.cfg "$here"/tests/fuzz/seeds/config/* \
    "$here/default.cfg"
seed DataFileFuzz "${data[@]}"
seed PeakReportFuzz "$here"/tests/fuzz/seeds/peaks/*

if [ "$workers" -gt 1 ]; then
    what="$what, $workers workers"
fi
echo "== Fuzzing $targets for $what each"
# Each target's dictionary, and the longest input worth its time. Two buffer-fulls hold every
# line rule there is (a piece of 127 characters, then one that ends in CR LF across the
# buffer's edge); a data file of a dozen lines reaches every rule of the check and the loader
# (the first line's count, a later line that differs, a token that is no number, the last
# line's third column), and a settings file of ten keys every key and value rule (the seeds
# spread all the keys over files of that size). Longer inputs only make each execution slower.
options()
{
    case $1 in
    LineReaderFuzz) echo "-max_len=256" ;;
    ConfigurationFuzz) echo "-dict=$here/tests/fuzz/settings.dict -max_len=256" ;;
    DataFileFuzz) echo "-dict=$here/tests/fuzz/datafile.dict -max_len=256" ;;
    esac
}
for target in $targets; do
    mkdir -p "$findings/$target"
    for ((n = 1; n <= workers; n++)); do
        # The workers of a target share its corpus, each taking up what the others found.
        # shellcheck disable=SC2046
        "$build/tests/fuzz/$target" $(options "$target") \
            "$limit" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$findings/$target/" "$work/$target/corpus" \
            >"$work/$target.$n.log" 2>&1 &
        pids+=("$!")
    done
done

status=0
i=0
for target in $targets; do
    runs=0
    speed=0
    cov=
    failed=0
    for ((n = 1; n <= workers; n++)); do
        pid=${pids[$i]}
        i=$((i + 1))
        rc=0
        wait "$pid" || rc=$?
        log="$work/$target.$n.log"
        if [ "$rc" -ne 0 ] || grep -qE 'runtime error:|ERROR: (Address|Leak|libFuzzer)Sanitizer|ERROR: libFuzzer' "$log"; then
            failed=1
            echo "!! $target failed (exit $rc):"
            grep -E 'runtime error:|ERROR:|SUMMARY:|fuzz expectation failed' "$log" | head -20 || true
            reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
            cp "$log" "$findings/$target/last.log"
            echo "   reproducer: ${reproducer:-none written; see the log}"
            echo "   log: $findings/$target/last.log"
            echo "   rerun: $build/tests/fuzz/$target ${reproducer:-}"
        else
            r=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
            v=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
            runs=$((runs + ${r:-0}))
            speed=$((speed + ${v:-0}))
            c=$(grep -oE 'cov: [0-9]+' "$log" | tail -1)
            cov=${c:-$cov}
        fi
    done
    if [ "$failed" -ne 0 ]; then
        status=1
    elif [ "$workers" -gt 1 ]; then
        echo "ok $target: $runs runs, $speed per second, ${cov:-cov: ?} ($workers workers)"
    else
        echo "ok $target: $runs runs, $speed per second, ${cov:-cov: ?}"
    fi
done
exit "$status"
