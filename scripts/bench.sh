#!/usr/bin/env bash
# The one benchmark command. Builds the Release configuration, then runs the microbenchmarks
# (grant check and command-name matching with their allocations, URL parser, base64 decoder
# beside a plain copy) and the real program side by side with the bare web-view program
# (bench/bare_webview) inside the end-to-end test namespace: every figure beside the bare
# program's, measured in the same run, as a ratio. The figures also go to
# bench/results/<date>-<commit>.txt.
# Usage: scripts/bench.sh [runs]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${KELVO_BUILD_DIR:-build-release}
KELVO_BUILD_TYPE=Release KELVO_BUILD_DIR=$build scripts/build.sh

mkdir -p bench/results
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
git diff --quiet HEAD 2>/dev/null || commit="$commit+changes"
results="bench/results/$(date -u +%Y-%m-%dT%H%M%SZ)-$commit.txt"
# What the programs, the display and the session bus print goes to a log beside the build.
log="$build/bench-e2e.log"
{
  echo "date: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  echo "commit: $commit"
  echo "cores: $(nproc)"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  for b in "$build"/bench/*_bench; do
    [ -x "$b" ] && "$b" --benchmark_min_time=0.2 --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true 2>&1
  done
  echo
  if ! KELVO_EXE="$build/src/kelvo-dravix" KELVO_BARE_WEBVIEW="$build/bench/bare_webview" \
    tests/e2e/run-in-namespace.sh "$build/tests/e2e/e2e_bench" "${1:-5}" 2>"$log"; then
    grep -E "benchmark failed|run [0-9]+ of" "$log" >&2 || tail -20 "$log" >&2
    exit 1
  fi
} | tee "$results"
echo "figures written to $results"
