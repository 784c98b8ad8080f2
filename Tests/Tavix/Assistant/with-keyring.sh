#!/bin/sh
# Runs a test inside its own session bus with an unlocked keyring, in a throwaway home, and fails
# when the secret the test uses shows in its output.
# Usage: with-keyring.sh SENTINEL COMMAND [ARG...]
sentinel=$1
shift
home=$(mktemp -d)
mkdir -p "$home/run" && chmod 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
       XDG_RUNTIME_DIR="$home/run" LW_KEYRING_HOME="$home"
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c 'printf lorewick-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' \
  sh "$@" >"$home/output.log" 2>&1
status=$?
cat "$home/output.log"
if grep -q -- "$sentinel" "$home/output.log"; then
  echo "with-keyring: the secret shows in the test's output"
  status=1
fi
rm -rf "$home"
exit $status
