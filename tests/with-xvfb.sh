#!/usr/bin/env bash
# Runs one command on a private virtual X display: a fresh Xvfb on a free
# display number, screen 1024x768x24 at 96 dpi, no window manager. DISPLAY
# points at it while the command runs; the server is stopped afterwards. The
# command's exit status is passed on, and BRIMDAY_XVFB_PID names the server
# (tests stop and continue it to stand for a stalled display). Listing GoogleTest cases needs no
# display and runs directly.
set -uo pipefail

for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/brimday-xvfb.XXXXXX")"
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset \
  3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() {
  kill -CONT "$xvfb_pid" 2>/dev/null  # a test may have left it stopped
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

display=""
if ! read -r -t 20 display <"$work/displayfd" || [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
export BRIMDAY_XVFB_PID="$xvfb_pid"
"$@"
