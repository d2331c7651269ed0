#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all once. Each prints its own
# figures and the ratios its goal is stated in; nothing here passes or fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
bash "$root/scripts/ensure-packages.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIMDAY_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target eventfile_bench engine_bench engine_peak_memory check_process \
  calendar_bench rule_step_bench ics_export_memory sync_bench quiet_sync_bench brimday-events window_change >/dev/null

echo "== event file: load and save against plain I/O; scattered deletes against load"
"$build/bench/eventfile/eventfile_bench"
echo "== check: 100,000 records, nothing due against half one-off and due"
"$build/bench/engine/engine_bench"
echo "== check, companion and window changes: whole processes over 100,000 records and over"
echo "   20 MiB of line feeds, timed from outside"
python3 "$root/bench/engine/whole_process.py" "$build/bench/engine/check_process" \
  "$build/tools/brimday-events" --window "$build/bench/editor/window_change"
echo "== companion: --help, list and due on 50 events against cat of the file, through sh -c"
python3 "$root/bench/tools/small_commands.py" "$build/tools/brimday-events"
echo "== companion: list over 1,000 events that are series kept in a sidecar, against list of the"
echo "   same file without it"
python3 "$root/bench/tools/list_with_sidecar.py" "$build/tools/brimday-events"
echo "== check: peak memory over a 1,000,000-record file"
"$build/bench/engine/engine_peak_memory"
echo "== calendar import: a 10 MB .ics read, and added to an empty event file"
"$build/bench/calendar/calendar_bench"
echo "== rule-events: the step over 10,000 events with 1,000 rule-events against a check"
"$build/bench/calendar/rule_step_bench"
echo "== calendar export: peak memory of export --ics over 100,000 events against the calendar"
"$build/bench/calendar/ics_export_memory"
echo "== sync: a first sync of 1,000 events and syncs with nothing changed, against Radicale and"
echo "   Xandikos on 127.0.0.1, beside curl making the same requests"
"$build/bench/sync/sync_bench"
echo "== sync: nothing changed over 100,000 events in memory, the quiet sync beside a whole one"
"$build/bench/sync/quiet_sync_bench"
echo "== program: exec to splash mapped, and exit with nothing due"
"$root/bench/ui/startup.sh"
echo "== event window: exec to window mapped with 10,000 events against the splash with one"
"$root/bench/editor/editor_startup.sh"
