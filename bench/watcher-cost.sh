#!/usr/bin/env bash
# What the sign-out watcher costs an idle shell: starts the real program inside the end-to-end
# test namespace (display, private keyring, no platform), lets it settle, and counts for one
# minute (or $2 seconds) the system calls and wake-ups of the watcher thread alone.
# Usage: bench/watcher-cost.sh PATH-TO-kelvo-dravix [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "${1:?usage: $0 PATH-TO-kelvo-dravix [SECONDS]}")
seconds=${2:-60}

if [ -z "${KELVO_WATCHER_COST_INSIDE:-}" ]; then
  export KELVO_WATCHER_COST_INSIDE=1 KELVO_EXE="$exe"
  exec "$here/../tests/e2e/run-in-namespace.sh" "$0" "$exe" "$seconds"
fi

# A stamp file as a sign-out some time ago leaves it, so that each round reads a real file.
export KELVO_SIGNIN_DIR="$KELVO_E2E_WORK/signin"
mkdir -m 700 "$KELVO_SIGNIN_DIR"
echo 1700000000000 > "$KELVO_SIGNIN_DIR/signed-out-at"
"$exe" >/dev/null 2>"$KELVO_E2E_WORK/shell.err" &
shell=$!
trap 'kill "$shell" 2>/dev/null || true' EXIT
tid=
for _ in $(seq 200); do
  for task in /proc/"$shell"/task/*; do
    if [ "$(cat "$task/comm" 2>/dev/null)" = signout-watch ]; then
      tid=${task##*/}
    fi
  done
  [ -n "$tid" ] && break
  sleep 0.1
done
[ -n "$tid" ] || { echo "no watcher thread" >&2; cat "$KELVO_E2E_WORK/shell.err" >&2; exit 1; }
sleep 5

switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$shell"/task/"$tid"/status; }
loop_switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$shell"/task/"$shell"/status; }
# First the wake-ups alone (tracing would add its own), then the system calls.
before=$(switches)
loop_before=$(loop_switches)
sleep "$seconds"
after=$(switches)
loop_after=$(loop_switches)
timeout -s INT "$seconds" strace -q -c -p "$tid" -o "$KELVO_E2E_WORK/strace.txt" || true

echo "watcher thread over ${seconds} s: $((after - before)) wake-ups" \
     "(one round each 1.5 s: about $((seconds * 2 / 3)) rounds)"
echo "event-loop thread over the same time (the whole idle shell, page timers included):" \
     "$((loop_after - loop_before)) wake-ups"
echo "system calls of the watcher thread over the next ${seconds} s:"
cat "$KELVO_E2E_WORK/strace.txt"
