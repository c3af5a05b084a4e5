#!/usr/bin/env bash
# Builds and runs the benchmarks: the URL parser and patterns, the grant check, and the real
# program's start-up and command round trip (inside the end-to-end test namespace).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
KELVO_BUILD_TYPE=Release KELVO_BUILD_DIR=${KELVO_BUILD_DIR:-build-release} scripts/build.sh
build=${KELVO_BUILD_DIR:-build-release}
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
KELVO_EXE="$build/src/kelvo-dravix" tests/e2e/run-in-namespace.sh "$build/tests/e2e/e2e_bench" "${1:-7}"
