#!/usr/bin/env bash
# Builds and runs the benchmarks: the URL parser and patterns, the grant check, the update
# download's base64 decoder, and the real program's start-up, command round trip and update
# download beside a bare web-view program (inside the end-to-end test namespace).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
KELVO_BUILD_TYPE=Release KELVO_BUILD_DIR=${KELVO_BUILD_DIR:-build-release} scripts/build.sh
build=${KELVO_BUILD_DIR:-build-release}
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
KELVO_EXE="$build/src/kelvo-dravix" KELVO_BARE_SINK="$build/bench/bare_webview_sink" \
  tests/e2e/run-in-namespace.sh "$build/tests/e2e/e2e_bench" "${1:-7}"
