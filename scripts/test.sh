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
for d in $(seq 99 -1 50); do
    [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ] || break
done
Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$d"
# No session or accessibility bus under test: GTK would warn on stderr, which tests compare.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_A11Y=none
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

run_suite()
{
    local dir=$1
    shift
    cmake -S "$here" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600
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
