#!/usr/bin/env bash
# Builds the engine test and the program with ThreadSanitizer in their own
# folder and runs them: the engine test (every reader, the encoder and the
# worker pool, four workers against one), then the command line over every
# test picture, once whole and then stopped by Ctrl-C, SIGTERM or SIGHUP at
# several moments. Any report of ThreadSanitizer fails the script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"
# No icons: drawing them runs a program of this build during the build, and
# Qt's own code, not instrumented, would stop it.
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGALVORA_GUI=ON \
  -DGALVORA_ICONS=OFF -DGALVORA_TESTS=ON -DGALVORA_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" --target engine_test Galvora
# A report ends the process with status 66.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$root/tests/engine/tsan.supp"
QT_QPA_PLATFORM=offscreen "$build/bin/engine_test"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The picture types of the fixtures (the settings files beside them are none).
types="$(find "$root/tests/fixtures" -path "$root/tests/fixtures/settings" -prune -o -type f \
  -name '*.*' -print | sed 's/.*\.//' | tr 'A-Z' 'a-z' |
  grep -vx htm | sort -u | paste -sd, -)"
# One command-line run over a fresh copy of the pictures; stopped by `signal`
# after `delay` seconds when given. Prints the exit status.
run() {
  local signal="${1:-}" delay="${2:-}"
  rm -rf "$work/pictures"
  cp -r "$root/tests/fixtures" "$work/pictures"
  "$build/out/Galvora" --thumbnails --pages --recreate-all -q --types "$types" "$work/pictures" \
    >/dev/null 2>"$work/stderr" &
  local pid=$!
  if [ -n "$signal" ]; then
    sleep "$delay"
    kill "-$signal" "$pid" 2>/dev/null || true
  fi
  local status=0
  wait "$pid" || status=$?
  echo "$status"
}
failed=0
check() {
  local what="$1" status="$2"
  shift 2
  # 0 and 1 (a damaged picture) end a whole run; a signal may come after the end.
  if [[ " $* " != *" $status "* ]]; then
    echo "tsan.sh: $what: exit status $status" >&2
    grep -m 20 -A 12 'ThreadSanitizer' "$work/stderr" >&2 || tail -n 20 "$work/stderr" >&2
    failed=1
  else
    echo "tsan.sh: $what: exit status $status"
  fi
}
check "whole run" "$(run)" 0 1
for delay in 0.5 2 5; do
  check "Ctrl-C after $delay s" "$(run INT "$delay")" 0 1 130
  check "SIGTERM after $delay s" "$(run TERM "$delay")" 0 1 143
  check "SIGHUP after $delay s" "$(run HUP "$delay")" 0 1 129
done
exit "$failed"
