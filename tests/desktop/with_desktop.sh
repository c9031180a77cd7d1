#!/usr/bin/env bash
# Runs a command on a desktop of its own, as a user has one: an X server
# (Xvfb) with a window manager (openbox) that gives focus and activates
# windows. Listing a test program's tests needs no desktop.
#   tests/desktop/with_desktop.sh COMMAND [ARG...]
set -euo pipefail
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || {
    echo "with_desktop.sh: $tool is missing (bash scripts/deps.sh installs it)" >&2
    exit 1
  }
done

work="$(mktemp -d)"
xvfb=""
wm=""
cleanup() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
display=":$(head -n 1 "$work/display")"

# openbox runs its start-up command once it manages the screen. Its own
# files go to the work folder, not to the user's home.
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  DISPLAY="$display" openbox --sm-disable --startup "touch $work/managing" \
  >"$work/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 1 300); do
  [ -e "$work/managing" ] && break
  kill -0 "$wm" 2>/dev/null || { cat "$work/openbox.log" >&2; exit 1; }
  sleep 0.1
done
[ -e "$work/managing" ] || { echo "with_desktop.sh: openbox did not start" >&2; exit 1; }

set +e
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$@"
status=$?
set -e
exit "$status"
