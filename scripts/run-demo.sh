#!/usr/bin/env bash
# Builds Brimday and starts it in a fresh demo folder on a sample Events.Dat:
# a one-off event due today, one due tomorrow, one due in five days and a
# weekly one due today. Needs an X display (a desktop session, or DISPLAY set).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/ensure-packages.sh

build="$root/build/demo"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMDAY_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target brimday brimday-sample-events

demo="$build/demo-folder"
rm -rf "$demo"
mkdir -p "$demo"
# Dates are written as the program reads them ("{+N}": N days from today).
"$build/tools/brimday-sample-events" write "$demo/Events.Dat" <<'LINES'
********************
{+0}
3
Dentist at 9:30
Yes
No
No
No
No
********************
{+1}
2
Library books back
Yes
No
No
No
No
********************
{+5}
7
Mum's birthday party
Yes
No
No
No
No
********************
{+0}
2
Team meeting
No
Yes
No
No
No
LINES

echo "Demo folder: $demo"
cd "$demo"
status=0
"$build/main/brimday" || status=$?
if [ "$status" -eq 1 ]; then
  echo "No X display is reachable, so the program cannot show its windows here." >&2
  echo "From a desktop session, run: cd '$demo' && '$build/main/brimday'" >&2
fi
exit "$status"
