#!/usr/bin/env bash
# A soak of the real program inside the end-to-end test namespace (display, private keyring,
# fake platform): commands of every group, windows opened and closed, sign-in records written
# and removed, sign-outs from other processes, for 10 minutes (or $1 seconds), sampling the
# shell every 5 s (or $2). It stops by itself and prints a summary.
# Usage: bench/soak.sh [SECONDS] [SAMPLE-SECONDS]   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KELVO_BUILD_DIR:-build}
cmake --build "$build" --target e2e_soak kelvo-dravix >/dev/null
KELVO_EXE="$PWD/$build/src/kelvo-dravix" \
  exec tests/e2e/run-in-namespace.sh "$PWD/$build/tests/e2e/e2e_soak" "${1:-600}" "${2:-5}"
