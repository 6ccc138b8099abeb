#!/usr/bin/env bash
# run.sh: installs what is missing, builds the program and starts it in this folder (where it
# reads "default.cfg").
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
ensure_packages $RUN_PACKAGES
# Every option it relies on is given, whatever the test command left in the build folder's
# cache (which it sets again for itself): no warnings as errors, and no tests or benchmarks.
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF \
    -DQUORVEX_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null
cmake --build "$here/build" -j"${QUORVEX_JOBS:-$(nproc)}" --target quorvex
exec "$here/build/app/quorvex"
