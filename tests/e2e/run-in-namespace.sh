#!/usr/bin/env bash
# Runs an end-to-end test command inside a private network and mount namespace that looks like
# the platform's world: the platform's hosts resolve to 127.0.0.1, a certificate authority made
# for this run is trusted, a virtual display with a window manager is up, and HOME is fresh.
# Usage: run-in-namespace.sh COMMAND [ARGS...]
set -euo pipefail

# Test discovery needs none of this.
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KELVO_E2E_INSIDE:-}" ]; then
  export KELVO_E2E_INSIDE=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net --mount --pid --mount-proc --fork -- "$0" "$@"
  fi
  exec unshare -r --net --mount --pid --mount-proc --fork -- "$0" "$@"
fi

domain=${KELVO_PLATFORM_DOMAIN:-kelvo.io}
work=$(mktemp -d /tmp/kelvo-e2e.XXXXXX)
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Loopback, plus a second address: glibc's AI_ADDRCONFIG ignores 127.0.0.1 alone, and without
# another address GLib's (so WebKit's) lookups of names mapped to 127.0.0.1 fail.
ip link set lo up
ip addr add 127.0.0.2/8 dev lo

"$here/../support/make-test-ca.sh" "$work/ca" "$domain"
cat > "$work/hosts" <<HOSTS
127.0.0.1 localhost
127.0.0.1 app.$domain play.$domain $domain a.b.$domain x.$domain evil$domain
HOSTS
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/ca/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
export KELVO_E2E_CERT="$work/ca/server.pem" KELVO_E2E_KEY="$work/ca/server.key"
export KELVO_E2E_WORK="$work"
# Screenshots are kept beside the build, for people to look at.
export KELVO_E2E_ARTIFACTS=${KELVO_E2E_ARTIFACTS:-$(dirname "${KELVO_EXE:-.}")/../e2e-artifacts}
mkdir -p "$KELVO_E2E_ARTIFACTS"
export CURL_CA_BUNDLE="$work/ca/ca-bundle.crt"

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
unset XDG_DATA_HOME XDG_CACHE_HOME XDG_CONFIG_HOME

# A display of our own; Xvfb picks a free number and tells it on the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 20 display <"$work/display" || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.05
done

dbus-run-session -- "$@"
