#!/usr/bin/env bash
# Cross-builds the Windows side with mingw-w64 into build-windows/ (or $KELVO_WINDOWS_BUILD_DIR)
# and runs its tests under Wine, headless, in a Wine prefix of its own that is removed afterwards.
#
#   scripts/windows-test.sh              install the tools when missing, build, test
#   scripts/windows-test.sh --build-only install and build, run nothing
#
# Extra arguments after the options go to ctest (for example -R or --verbose).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi

scripts/install-deps.sh --windows

build_dir=${KELVO_WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=${KELVO_BUILD_TYPE:-RelWithDebInfo} \
  -DKELVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir"
if [ "$build_only" = 1 ]; then
  exit 0
fi

# A fresh prefix per run: the tests write to its registry and Credential Manager, and nothing
# from an earlier run or from the user's own prefix may answer for them.
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-wine.XXXXXX")
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No display: Wine's console programs and the tests need none.
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w

ctest --test-dir "$build_dir" --output-on-failure "$@"
