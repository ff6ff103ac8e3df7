#!/usr/bin/env bash
# Runs one test binary against a Secret Service of its own: a fresh HOME, a private session bus
# (dbus-run-session) and a new gnome-keyring login keyring unlocked with a test password. The user's bus,
# keyring and HOME are never reached. Exits 77 (skipped) when the tools are missing, unless
# SONDRIX_REQUIRE_KEYRING=1 asks for a failure instead.
set -euo pipefail

missing=()
for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "run_with_keyring: ${missing[*]} missing (scripts/setup installs dbus and gnome-keyring)" >&2
  [ "${SONDRIX_REQUIRE_KEYRING:-}" = "1" ] && exit 1
  exit 77
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/sondrix-keyring.XXXXXX")"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" "$home/data" "$home/config" "$home/cache"
chmod 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_CACHE_HOME="$home/cache"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# Inside the private bus: start the keyring with the test password, mark the run as private for the test,
# then run the binary. The daemon ends with the bus.
dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf "%s" "sondrix-test-keyring" | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  export SONDRIX_PRIVATE_KEYRING_HOME="$HOME"
  "$@"
' run_with_keyring "$@"
