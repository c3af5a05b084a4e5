#!/bin/sh
# Runs a test program inside a private D-Bus session with a gnome-keyring-daemon of its own,
# unlocked, under a fresh HOME and runtime directory, so that the tests never see or change the
# keyring of whoever runs them. Usage: run-with-keyring.sh PROGRAM [ARGS...]
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-keyring.XXXXXX")
# The keyring daemon leaves a moment after its session ends and may still be writing its files, so
# the clean-up tries again rather than failing the test for a directory that is not yet empty.
cleanup() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$scratch" 2>/dev/null && return 0
    sleep 0.2
  done
  rm -rf "$scratch" || true
}
trap cleanup EXIT
mkdir -m 700 "$scratch/home" "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" KELVO_TEST_PRIVATE_KEYRING=1
# The fake platform listens on the loopback address; a proxy set for the machine must not be
# asked to reach it.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}" NO_PROXY="127.0.0.1,localhost${NO_PROXY:+,$NO_PROXY}"
# Without the unlock the daemon would ask for a password and the first store would fail. Its
# output (the variables it would have a shell export) is not the test program's.
status=0
dbus-run-session -- sh -c '
  printf %s pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' keyring-session "$@" || status=$?
exit "$status"
