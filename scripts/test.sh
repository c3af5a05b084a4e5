#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: unit, integration (fake platform over HTTPS, real
# keyring daemon) and end to end (the real program under Xvfb in a private network namespace).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir "${KELVO_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"
