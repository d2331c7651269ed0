#!/usr/bin/env bash
# Builds the event window and the check and prints their start-up figures,
# measured from outside on a private Xvfb in one run (see editor_startup.py).
# Usage: bench/editor/editor_startup.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench-ui"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIMDAY_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target brimday brimday-editor brimday-sample-events >/dev/null
exec "$root/tests/with-xvfb.sh" python3 "$root/bench/editor/editor_startup.py" \
  "$build/editor/brimday-editor" "$build/main/brimday" "$build/tools/brimday-sample-events" \
  "${1:-1}"
