#!/bin/sh
# Runs a test program inside a private D-Bus session with a gnome-keyring-daemon of its own,
# unlocked, under a fresh HOME and runtime directory, so that the tests never see or change the
# keyring of whoever runs them. Usage: run-with-keyring.sh PROGRAM [ARGS...]
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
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
