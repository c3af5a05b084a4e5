#!/usr/bin/env bash
# Sets up a fresh machine, builds the shell and runs it. Arguments are passed to the program.
# Without a display it runs under a virtual display, saves a screenshot to out/screenshot.png
# after a few seconds and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exe="${KELVO_BUILD_DIR:-build}/src/kelvo-dravix"
if [ -n "${DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi
mkdir -p out
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
"$exe" "$@" &
app=$!
sleep "${KELVO_RUN_SECONDS:-8}"
import -window root out/screenshot.png && echo "screenshot saved to out/screenshot.png"
kill $app 2>/dev/null || true
wait $app 2>/dev/null || true
