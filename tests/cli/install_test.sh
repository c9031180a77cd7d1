#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a user who cannot
# write the prefix, with no display: command-line runs, and the windows
# started offscreen. The languages must come from PREFIX/share/galvora/.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: switching to another user needs root"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
touch "$work/installed"
test -x "$prefix/bin/galvora"
test -f "$prefix/share/galvora/Language/French.ini"
test -f "$prefix/share/galvora/Help/Galvora.hlp"
test -f "$prefix/share/icons/hicolor/48x48/apps/galvora.png"
desktop-file-validate "$prefix/share/applications/galvora.desktop"

pics="$work/Mes photos"
mkdir -p "$work/home" "$pics/Été 2024"
cp "$source"/tests/fixtures/jpeg/*.jpg "$pics/"
cp "$source"/tests/fixtures/png/*.png "$pics/Été 2024/"
chown -R nobody "$work/home" "$pics"

# nobody, with a home and XDG folders of its own, no display.
as_user() {
  ${exec_as_user:+exec} env -i PATH=/usr/bin:/bin HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state" "$@" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$prefix/bin/galvora" "${run_args[@]}"
}
fail() { echo "FAIL: $*"; exit 1; }

# The windows, offscreen: they start, settle their per-user folders and stay up.
run_args=()
# (exec: the pid is the program's own, not that of a subshell.)
(exec_as_user=1 as_user QT_QPA_PLATFORM=offscreen) >"$work/out" 2>&1 &
pid=$!
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the windows did not stay up: $(cat "$work/out")"
kill "$pid"
wait "$pid" 2>/dev/null || true
[ -d "$work/home/state/Galvora/Logs" ] || fail "no per-user log folder"

run_args=(--thumbnails --pages --types jpg,png "$pics")
as_user 2>"$work/err" || fail "command-line run: exit $? ($(cat "$work/err"))"
[ -s "$work/err" ] && fail "unexpected messages: $(cat "$work/err")"
for f in "$pics/Smallprev/Smallgrey.jpg.jpg" "$pics/Été 2024/Smallprev/Smallgrey-alpha.png.jpg" \
         "$pics/Index0.htm" "$pics/Été 2024/Index0.htm"; do
  [ -s "$f" ] || fail "missing $f"
done

# With French chosen in the per-user settings, a failure is reported in the
# words of the French language file, which only share/galvora/Language holds,
# and lands in the per-user error log.
mkdir -p "$work/home/config/Galvora"
printf '[Language statut]\r\nLanguageFR=1\r\n' >"$work/home/config/Galvora/Galvora.ini"
rm "$pics/Smallprev/Smallgrey.jpg.jpg" && mkdir "$pics/Smallprev/Smallgrey.jpg.jpg"
status=0
as_user 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a failed picture gave exit $status"
grep -q "Impossible d'écrire la vignette .*grey.jpg.jpg: is a directory" "$work/err" || fail "stderr: $(cat "$work/err")"
grep -q "grey.jpg" "$work/home/state/Galvora/Logs/Error.LOG" || fail "not in the error log"

# Nothing was written into the prefix.
written=$(find "$prefix" -newer "$work/installed")
[ -z "$written" ] || fail "written into the prefix: $written"
echo "ok"
