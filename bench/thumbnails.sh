#!/usr/bin/env bash
# Thumbnail speed and memory: Galvora's thumbnail run (the engine, no
# window, one worker per core) against vipsthumbnail on one thread and
# ImageMagick on the same photographs, all making 100-pixel-wide progressive
# quality-50 JPEGs, in one run. Prints pictures per second (the median of
# three rounds; ImageMagick once) and the ratios,
# then the peak resident size of a run over one 100-megapixel JPEG, PNG and
# TIFF picture each.
#   bench/thumbnails.sh [BUILD_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"

bash "$root/scripts/deps.sh" plasma-workspace-wallpapers libvips-tools imagemagick time

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALVORA_GUI=OFF -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
cmake --build "$build" --target bench_thumbnails >/dev/null
bench="$build/bin/bench_thumbnails"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The corpus: every photograph of at least three megapixels the package ships.
mkdir -p "$work/in" "$work/vips" "$work/magick"
n=0
while IFS= read -r f; do
  size=$(identify -format '%w %h' "$f[0]" 2>/dev/null || true)
  [ -n "$size" ] || continue
  set -- $size
  [ $(( $1 * $2 )) -ge 3000000 ] || continue
  n=$((n + 1))
  cp "$f" "$work/in/$(printf '%03d' $n)-$(basename "$f")"
done < <(find /usr/share/wallpapers -iname '*.jpg' -o -iname '*.jpeg' | sort)
files=("$work"/in/*)
megapixels=$(identify -format '%w %h\n' "${files[@]}" 2>/dev/null | awk '{s += $1 * $2} END {printf "%.0f", s / 1e6}')
cores=$(nproc)
echo "corpus: ${#files[@]} photographs, $megapixels megapixels in all; $cores cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
cat "${files[@]}" >/dev/null  # into the page cache

now() { date +%s.%N; }
rate() { awk -v n="$1" -v s="$2" 'BEGIN {printf "%.2f", n / s}'; }

# Three rounds, the three runs in turn in each, so a busy machine slows all
# of them alike; the median round of each counts. Galvora writes its
# thumbnails into a subfolder of the corpus, as a user's run does.
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
all=() one=() vipsr=()
for _ in 1 2 3; do
  read -r made secs < <("$bench" "$work/in")
  [ "$made" -eq "${#files[@]}" ] || echo "Galvora made $made thumbnails of ${#files[@]}" >&2
  all+=("$(rate "$made" "$secs")")
  rm -rf "$work/in/Smallprev"
  read -r made secs < <(taskset -c 0 "$bench" "$work/in" 1)
  one+=("$(rate "$made" "$secs")")
  rm -rf "$work/in/Smallprev"
  t0=$(now)
  VIPS_CONCURRENCY=1 taskset -c 0 vipsthumbnail --size 100x -o "$work/vips/%s.jpg[Q=50,interlace]" "${files[@]}" 2>/dev/null
  vipsr+=("$(rate "${#files[@]}" "$(awk -v a="$t0" -v b="$(now)" 'BEGIN {print b - a}')")")
done
galvora=$(median "${all[@]}")
galvora1=$(median "${one[@]}")
vips=$(median "${vipsr[@]}")

t0=$(now)
for f in "${files[@]}"; do
  taskset -c 0 convert -limit thread 1 "$f" -thumbnail 100x -quality 50 -interlace Plane \
    "$work/magick/$(basename "$f").jpg" 2>/dev/null
done
magick=$(rate "${#files[@]}" "$(awk -v a="$t0" -v b="$(now)" 'BEGIN {print b - a}')")

printf '%-34s %8s pictures/s (median of %s)\n' "Galvora, $cores workers" "$galvora" "${all[*]}" \
  "Galvora, 1 worker on one core" "$galvora1" "${one[*]}" "vipsthumbnail, one thread" "$vips" "${vipsr[*]}"
printf '%-34s %8s pictures/s\n' "ImageMagick convert, one thread" "$magick"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf 'Galvora (%s workers) / vipsthumbnail (one thread): %sx\n' "$cores" "$(ratio "$galvora" "$vips")"
printf 'Galvora (1 worker) / vipsthumbnail (one thread):   %sx\n' "$(ratio "$galvora1" "$vips")"
printf 'Galvora (%s workers) / ImageMagick (one thread):   %sx\n' "$cores" "$(ratio "$galvora" "$magick")"
echo "load average after the speed runs: $(cut -d' ' -f1-3 /proc/loadavg)"

# Memory: one 100-megapixel picture per run, the peak resident size of the
# whole program (start-up included), one worker.
vips zone "$work/zone.v" 10000 10000
vips linear "$work/zone.v" "$work/grey.v" 127.5 127.5 --uchar
vips bandjoin "$work/grey.v $work/grey.v $work/grey.v" "$work/rgb.v"
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
for type in jpg png tif; do
  mkdir -p "$work/mem-$type"
  case $type in
    jpg) vips copy "$work/rgb.v" "$work/mem-$type/big.jpg[Q=90]" ;;
    png) vips copy "$work/rgb.v" "$work/mem-$type/big.png" ;;
    tif) vips copy "$work/rgb.v" "$work/mem-$type/big.tif[compression=deflate]" ;;
  esac
  kb=$(peak "$bench" "$work/mem-$type" 1)
  [ -f "$work/mem-$type/Smallprev/Smallbig.$type.jpg" ] || echo "Galvora made no thumbnail of the $type picture" >&2
  vkb=$(peak env VIPS_CONCURRENCY=1 vipsthumbnail --size 100x -o "$work/vips/%s.jpg[Q=50,interlace]" "$work/mem-$type/big.$type")
  printf 'peak memory, one 100-megapixel %s: Galvora %4d MB, vipsthumbnail %4d MB\n' \
    "$(echo $type | tr a-z A-Z)" $((kb / 1024)) $((vkb / 1024))
done
