#!/usr/bin/env bash
# The gallery in a real browser: the command line makes a gallery from a tree
# of pictures, then gallery.mjs drives headless Chromium through it; then the
# same with a folder of videos and video.mjs.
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
  --style gallery --types jpg,heic,tif,psd,eps --quiet "$pictures" 2>"$work/stderr"
# The run says how many pictures carry a position their originals publish.
want="Galvora: 3 pictures carry a location (GPS); their originals are linked from the pages"
if [ "$(cat "$work/stderr")" != "$want" ]; then
  echo "FAILED - the command line's summary: $(cat "$work/stderr")"
  exit 1
fi

status=0
node "$(dirname "$0")/gallery.mjs" "$chromium" "$pictures" "$screenshots" || status=1

# A phone's videos, made by ffmpeg: MP4 (H.264/AAC) and WebM play in the
# viewer; MPEG-4 in AVI is offered to download.
videos="$work/Vidéos de l'été"
mkdir -p "$videos"
ff=(ffmpeg -nostdin -loglevel error -y)
scene="testsrc2=s=320x180:r=25:d=4"
"${ff[@]}" -f lavfi -i "$scene" -f lavfi -i "sine=duration=4" -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -c:a aac -shortest "$videos/Plage au soleil.mp4"
"${ff[@]}" -f lavfi -i "$scene" -f lavfi -i "sine=duration=4" -c:v libvpx-vp9 -deadline realtime \
  -cpu-used 8 -b:v 300k -c:a libopus -shortest "$videos/Vagues.webm"
"${ff[@]}" -f lavfi -i "$scene" -c:v mpeg4 -q:v 4 "$videos/Vieux caméscope.avi"
HOME="$work/home" QT_QPA_PLATFORM=offscreen "$work/program/Galvora" --thumbnails --pages \
  --style gallery --types mp4,webm,avi --quiet "$videos"
node "$(dirname "$0")/video.mjs" "$chromium" "$videos" "$screenshots" || status=1
exit "$status"
