#!/usr/bin/env bash
# test.sh: installs what the tests need, builds, and runs the whole suite twice: once as built
# for users (warnings as errors) and once under AddressSanitizer and UndefinedBehaviorSanitizer.
# Starts its own X server for the window tests; exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
ensure_packages $RUN_PACKAGES $TEST_PACKAGES
jobs=$(nproc)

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

passed=0 # tests passed over every stage, for the closing line

echo "== Format"
bash "$here/scripts/format-check.sh"
passed=$(( passed + 1 ))
run_suite()
{
    local dir=$1 log
    shift
    cmake -S "$here" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    log="$dir/ctest-output.txt"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600 | tee "$log"
    passed=$(( passed + $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1) ))
}

echo "== Build and tests"
run_suite "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== Build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$here/tests/sanitizers/ubsan.supp"
run_suite "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

echo "== Fuzzing the parsers (30 s each)"
bash "$here/scripts/fuzz.sh" 30
passed=$(( passed + $(ls "$here"/tests/fuzz/*Fuzz.cpp | wc -l) ))
echo
echo "tests: $passed passed, 0 failed"
