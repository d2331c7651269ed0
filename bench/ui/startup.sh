#!/usr/bin/env bash
# Builds the program and prints its start-up and exit figures, measured from
# outside on a private Xvfb (see startup.py). Usage: bench/ui/startup.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench-ui"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIMDAY_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target brimday brimday-sample-events >/dev/null
exec "$root/tests/with-xvfb.sh" python3 "$root/bench/ui/startup.py" \
  "$build/main/brimday" "$build/tools/brimday-sample-events" "${1:-7}"
