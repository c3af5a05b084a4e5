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
  local status=$?
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  # As the first process of its own pid namespace, this script can end every program a test
  # left behind (a fake program still writing its log), so none writes into the directory
  # while it is removed.
  if [ $$ -eq 1 ]; then
    kill -KILL -1 2>/dev/null || true
    wait 2>/dev/null || true
  fi
  rm -rf "$work" 2>/dev/null || { sleep 0.5; rm -rf "$work" || true; }
  exit "$status"
}
trap cleanup EXIT

# Loopback, plus a second address: glibc's AI_ADDRCONFIG ignores 127.0.0.1 alone, and without
# another address GLib's (so WebKit's) lookups of names mapped to 127.0.0.1 fail.
ip link set lo up
ip addr add 127.0.0.2/8 dev lo

# Hosts for the tests of crafted addresses, in their IDNA form: another domain, a host of it that
# begins with the panel host's name, a subdomain whose first label is "app" with a Cyrillic "a",
# the panel host under a domain with a Cyrillic "e", and the panel host's name with a trailing
# dot (another host to the resolver, to TLS and to the web view, so named on its own).
crafted_hosts="evil.test app.$domain.evil.test xn--pp-6kc.$domain app.xn--klvo-v4d.io app.$domain."
# shellcheck disable=SC2086 # one argument per host
"$here/../support/make-test-ca.sh" "$work/ca" "$domain" $crafted_hosts
cat > "$work/hosts" <<HOSTS
127.0.0.1 localhost
127.0.0.1 app.$domain play.$domain $domain a.b.$domain x.$domain evil$domain
127.0.0.1 $crafted_hosts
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

# A display of our own. X clients reach the server through an abstract socket, which is private
# to this network namespace, and through /tmp/.X11-unix, which gets a private directory here, so
# displays of parallel tests never meet. The number is still drawn at random: the server writes
# its compiled keymap to a file named after it in the shared /tmp.
mkdir -p /tmp/.X11-unix "$work/x11-unix"
chmod 1777 "$work/x11-unix"
mount --bind "$work/x11-unix" /tmp/.X11-unix
start_display() {
  display=":$((100 + RANDOM % 30000))"
  Xvfb "$display" -nolock -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  export DISPLAY="$display"
  for _ in $(seq 200); do
    timeout 2 xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
  done
  openbox >"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 200); do
    timeout 2 wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
# A busy machine can make the first start fail; try again on another number.
for attempt in 1 2 3; do
  start_display && break
  kill "$wm" "$xvfb" 2>/dev/null || true
  wait "$wm" "$xvfb" 2>/dev/null || true
  if [ "$attempt" = 3 ]; then
    echo "no window manager on the test display" >&2
    cat "$work/xvfb.log" "$work/openbox.log" >&2
    exit 1
  fi
done

# A session bus of our own with an unlocked keyring daemon on it: the shell's shared sign-in keeps
# its record there, and nothing reaches the keyring of whoever runs the tests. Without the unlock
# the daemon would ask for a password.
export KELVO_TEST_PRIVATE_KEYRING=1
dbus-run-session -- sh -c '
  printf %s pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' e2e-session "$@"
