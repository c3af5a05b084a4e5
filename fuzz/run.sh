#!/usr/bin/env bash
# Runs every fuzz target built by fuzz/build.sh, all at once, each for SECONDS seconds (60 by
# default), on a working corpus in the output folder seeded from fuzz/corpus. Stops with the
# first target that finds a crash, a sanitizer report or a broken promise (libFuzzer keeps the
# input as crash-* in the output folder).
#   fuzz/run.sh [SECONDS] [OUTPUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds="${1:-60}"
out="${2:-$here/../build-fuzz}"

declare -A seeds=(
  [url_fuzz]=url [signin_record_fuzz]=signin-record [signin_text_fuzz]=signin-text
  [signin_reply_fuzz]=signin-reply [init_quote_fuzz]=init-quote [accelerator_fuzz]=accelerator [bridge_message_fuzz]=bridge-message
)
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
pids=()
for target in "${!seeds[@]}"; do
  work="$out/corpus-${seeds[$target]}"
  mkdir -p "$work"
  "$out/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/$target-" "$work" "$here/corpus/${seeds[$target]}" \
    >"$out/$target.log" 2>&1 &
  pids+=("$!:$target")
done
failed=0
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    echo "${entry#*:}: $(grep -E '^stat::number_of_executed_units' "$out/${entry#*:}.log" | awk '{print $2}') runs, no failure"
  else
    echo "${entry#*:}: FAILED, see $out/${entry#*:}.log" >&2
    tail -n 40 "$out/${entry#*:}.log" >&2
    failed=1
  fi
done
exit "$failed"
