#!/usr/bin/env bash
# The gallery in a real browser: the command line makes a gallery from a tree
# of pictures, then gallery.mjs drives headless Chromium through it.
#   gallery_browser_test.sh GALVORA MAKE_TREE SOURCE_DIR SCREENSHOTS
set -euo pipefail
galvora="$1" make_tree="$2" source="$3" screenshots="$4"
chromium="$(command -v chromium || true)"
if [ -z "$chromium" ] || ! command -v node >/dev/null; then
  echo "gallery_browser_test: chromium and node are needed (scripts/deps.sh installs them)" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pictures="$work/Mes photos"
"$make_tree" "$pictures" "$source/tests/fixtures"

# A portable copy of the program: its settings and languages beside it.
mkdir -p "$work/program" "$work/home"
ln "$galvora" "$work/program/Galvora" 2>/dev/null || cp "$galvora" "$work/program/Galvora"
ln -s "$source/Language" "$work/program/Language"
printf '%s\r\n' "[Language statut]" "LanguageGB=1" \
  "[save pref geneneration]" "Etat=1" "Largeur Thumbnails=160" "Respect Ratio=1" \
  "Sous rep=Smallprev" "Prefixe=Small" "Nb Images=0" > "$work/program/Galvora.ini"
HOME="$work/home" QT_QPA_PLATFORM=offscreen "$work/program/Galvora" --thumbnails --pages \
  --style gallery --types jpg,heic,tif,psd,eps --quiet "$pictures"

node "$(dirname "$0")/gallery.mjs" "$chromium" "$pictures" "$screenshots"
