#!/usr/bin/env bash
# test.sh: installs what the tests need, checks the format, builds, and runs the whole suite
# twice: once as built for users (warnings as errors) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the fuzz targets replay their saved inputs. Starts its own X
# server for the window tests; exits non-zero on any failure, and on any stage that ran no test.
# QUORVEX_JOBS limits the parallel jobs (default: every processor).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
ensure_packages $RUN_PACKAGES $TEST_PACKAGES
jobs=${QUORVEX_JOBS:-$(nproc)}

# A decimal-comma locale, so the tests can show that files and reports keep "." in any locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: no de_DE.UTF-8 locale; its tests skip" >&2
fi

xvfb_pid=
cleanup() { [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
# The server picks a free display itself and reports it once it accepts connections.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.1; done
d=$(tr -dc 0-9 <"$display_file")
rm -f "$display_file"
[ -n "$d" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$d"
# No session or accessibility bus under test: GTK would warn on stderr, which tests compare.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none

# Each stage's count of tests that passed, for the closing line; a stage that ran none fails
# the command, since a test command that skipped its work must never report success.
summary=
total=0
counted()
{
    local stage=$1 count=$2
    if ! [[ "$count" =~ ^[0-9]+$ ]] || [ "$count" -eq 0 ]; then
        echo "!! $stage ran no test" >&2
        exit 1
    fi
    summary="$summary${summary:+, }$stage $count"
    total=$((total + count))
}
# The tests ctest ran in the log it printed: "100% tests passed, 0 tests failed out of N".
ran()
{
    sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$1" | tail -n 1
}

echo "== Format"
bash "$here/scripts/format-check.sh" | tee "$here/build-format.txt"
counted format "$(sed -n 's/^format check: all \([0-9]*\) .*/\1/p' "$here/build-format.txt")"
rm -f "$here/build-format.txt"

# Configures with every option the stage needs, whatever an earlier command (run.sh) left in
# the build folder's cache, builds, and runs every test.
run_suite()
{
    local stage=$1 dir=$2 log unlabelled
    shift 2
    cmake -S "$here" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQUORVEX_TESTS=ON "$@" \
        >/dev/null
    cmake --build "$dir" -j"$jobs"
    # A test without a label still runs here, but ctest -L would never pick it: say so.
    unlabelled=$(ctest --test-dir "$dir" -N -LE '^(unit|window|e2e|fuzz)$' |
        sed -n 's/^ *Test *#[0-9]*: //p' | tr '\n' ' ')
    if [ -n "$unlabelled" ]; then
        echo "note: tests without a label (unit, window, e2e or fuzz): $unlabelled" >&2
    fi
    log="$dir/ctest-output.txt"
    # A test that fails is run once more, so that one lost race of the window or sound tests
    # with the load of the whole suite does not sink the run; one that fails twice fails it.
    # Those that needed the second run are named, so that a test turning flaky is seen.
    ctest --test-dir "$dir" --no-tests=error --output-on-failure -j"$jobs" --timeout 600 \
        --repeat until-pass:2 | tee "$log"
    retried=$(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*\(Failed\|Timeout\|Exception\).*/\1/p' "$log" |
        sort -u | tr '\n' ' ')
    if [ -n "$retried" ]; then
        echo "note: $stage: passed only when run again: $retried" >&2
    fi
    counted "$stage" "$(ran "$log")"
}

echo "== Build and tests"
run_suite tests "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_BENCH=ON

echo "== Build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/tests/sanitizers/ubsan.supp"
run_suite sanitizers "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

echo "== The fuzz targets on their saved inputs"
log="$here/build-fuzz-replay.txt"
QUORVEX_JOBS=$jobs bash "$here/scripts/fuzz.sh" --replay | tee "$log"
counted fuzz "$(ran "$log")"
rm -f "$log"
echo
echo "tests: $total passed ($summary), 0 failed"
