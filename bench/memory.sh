#!/usr/bin/env bash
# Peak memory and time of the whole command line making one thumbnail 200
# pixels wide, for one 100-megapixel picture (13333 × 7500) of each kind
# (JPEG baseline and progressive, PNG plain and interlaced, TIFF in strips
# and in tiles, WebP, AVIF, HEIC), a 48-megapixel phone HEIC stored as a grid
# of tiles, and every decompression bomb: each in a folder of its own, under
# /usr/bin/time; the same files through vipsthumbnail on one thread as the
# peer. The promise: at most 512 MB for any file, 256 MB for a file under
# 1 MB; a refused file is refused with its reason.
#   bench/memory.sh [BUILD_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
bash "$root/scripts/deps.sh" libvips-tools time

launcher=""
if command -v ccache >/dev/null; then launcher=ccache; fi
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALVORA_GUI=ON \
  -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null
nice ninja -C "$build" Galvora bench_memory >/dev/null
program="$build/out/Galvora"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "writing the pictures (a few minutes: the AVIF and HEIC encoders are slow)..."
nice "$build/bin/bench_memory" "$work/files"
# Files of 1,000 MB holding nothing, named like pictures read whole.
for ext in gif webp heic tga; do truncate -s 1000M "$work/files/sparse-1000mb.$ext"; done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
printf '%-32s %10s  %-44s %8s %7s  %9s %7s\n' picture "file KB" "Galvora: result" "peak MB" s \
  "vips MB" "vips s"
for f in "$work"/files/*; do
  name=$(basename "$f")
  ext="${name##*.}"
  dir="$work/run/$name"
  mkdir -p "$dir"
  ln "$f" "$dir/$name"
  status=0
  /usr/bin/time -f '%M %e' -o "$work/time" "$program" --thumbnails --recreate-all --width 200 \
    --types "$ext" "$dir" 2>"$work/err" >/dev/null || status=$?
  read -r kb secs < <(tail -1 "$work/time")
  thumb=$(find "$dir" -name '*.jpg' -path '*Smallprev*' | head -1)
  if [ -n "$thumb" ]; then
    result="thumbnail $(vipsheader -f width "$thumb" || true)x$(vipsheader -f height "$thumb" || true)"
  else
    # The reason the command line gave, after the file's name.
    result="refused: $(grep -o '(.*)' "$work/err" | tail -1 | tr -d '()' || true)"
    [ "$result" != "refused: " ] || result="refused, exit $status: $(tail -1 "$work/err" | cut -c1-60)"
  fi
  peer_mb=- peer_s=-
  if VIPS_CONCURRENCY=1 /usr/bin/time -f '%M %e' -o "$work/peer" \
    vipsthumbnail "$f" -s 200 -o "$work/peer-%s.jpg" >/dev/null 2>&1; then
    read -r pkb peer_s < <(tail -1 "$work/peer")
    peer_mb=$((pkb / 1024))
  else
    peer_mb=fails
  fi
  printf '%-32s %10s  %-44s %8s %7s  %9s %7s\n' "$name" $(($(stat -c %s "$f") / 1024)) \
    "${result:0:44}" $((kb / 1024)) "$secs" "$peer_mb" "$peer_s"
  rm -rf "$dir"
done
