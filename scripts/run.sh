#!/usr/bin/env bash
# run.sh: installs what is missing, builds the program and starts it in this folder (where it
# reads "default.cfg").
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
ensure_packages $RUN_PACKAGES
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_TESTS=OFF \
    -DQUORVEX_BENCH=OFF >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target quorvex
exec "$here/build/app/quorvex"
