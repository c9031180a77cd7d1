#!/usr/bin/env bash
# Thumbnail speed as a user sees it: the Galvora command line
#   Galvora --thumbnails --recreate-all --width 100 --quality 50 --types EXT FOLDER
# against vipsthumbnail (one single-thread process per core, each given its
# share of the files, and one process with its own threads) and ImageMagick's
# mogrify over the whole set (one process, every core), all making
# 100-pixel-wide progressive quality-50 JPEGs, over the same distinct real
# photographs (bench/thumbnails-corpus.sh) in each type: baseline JPEG,
# progressive 4:2:0 (the baseline files rewritten by jpegtran), progressive
# 4:4:4, PNG, WebP, HEIC, AVIF and TIFF; and the gallery style on the
# baseline JPEGs (--style gallery: thumbnail, 2x thumbnail and a preview of
# 2048 pixels on its long side, quality 85), against vipsthumbnail making the
# same three files (mogrify is left out of that line).
#
# Per type, ROUNDS rounds run the four in turn, so a busy machine slows all
# of them alike. Prints per type the pictures per second (median round),
# each peer's ratio to Galvora as the median and the spread (lowest-highest)
# of the per-round ratios, the CPU seconds each used per second of wall time,
# the ratio of CPU time against vipsthumbnail per core (on a busy machine the
# wall times measure how many threads each keeps runnable as much as the work
# done; the CPU times measure the work), and the load average before and after.
#   bench/thumbnails.sh [BUILD_FOLDER] [ROUNDS] [TYPE...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build-bench}")"
rounds="${2:-3}"
shift $(($# > 2 ? 2 : $#))
types=("$@")
[ ${#types[@]} -gt 0 ] || types=(jpeg progressive420 progressive444 png webp heic avif tiff gallery)
. "$root/bench/thumbnails-corpus.sh"
bash "$root/scripts/deps.sh" "${corpus_packages[@]}" libvips-tools libjpeg-turbo-progs \
  libheif-examples webp time >/dev/null

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALVORA_GUI=ON \
  -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
nice ninja -C "$build" Galvora >/dev/null
galvora="$build/out/Galvora"
cores=$(nproc)

# The pictures of each type, made once from the photographs and kept. An
# interrupted making (HEIC and AVIF take minutes a picture on a busy
# machine) goes on where it stopped: each picture is made under a
# temporary name and renamed when whole.
corpus="$build/thumbnail-corpus"
mapfile -t photos < <(corpus_pictures)
make_type() {
  local type=$1 dir="$corpus/$1" n=0 photo name ext part
  [ -f "$dir/.complete" ] && return
  mkdir -p "$dir"
  ext=$(extension "$type")
  rm -f "$dir"/*.part."$ext"
  for photo in "${photos[@]}"; do
    n=$((n + 1))
    name="$(printf '%02d' $n)-$(basename "${photo%.*}")"
    [ -f "$dir/$name.$ext" ] && continue
    part="$dir/$name.part.$ext"
    djpeg -rgb -pnm "$photo" >"$corpus/photo.ppm"
    case $type in
      jpeg) cjpeg -quality 90 -outfile "$part" "$corpus/photo.ppm" ;;
      progressive420)
        cjpeg -quality 90 -outfile "$corpus/base.jpg" "$corpus/photo.ppm"
        jpegtran -progressive -copy all -outfile "$part" "$corpus/base.jpg" ;;
      progressive444)
        cjpeg -quality 90 -sample 1x1 -progressive -outfile "$part" "$corpus/photo.ppm" ;;
      png) vips copy "$corpus/photo.ppm" "$part" ;;
      webp) cwebp -quiet -q 85 "$corpus/photo.ppm" -o "$part" ;;
      heic) heif-enc -q 70 -p preset=fast -o "$part" "$photo" >/dev/null ;;
      avif) heif-enc -A -q 70 -p speed=8 -o "$part" "$photo" >/dev/null ;;
      tiff) vips copy "$corpus/photo.ppm" "$part[compression=deflate]" ;;
    esac
    mv "$part" "$dir/$name.$ext"
  done
  rm -f "$corpus/photo.ppm" "$corpus/base.jpg"
  touch "$dir/.complete"
}
extension() {
  case $1 in
    jpeg | progressive* | gallery) echo jpg ;;
    tiff) echo tif ;;
    *) echo "$1" ;;
  esac
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
# Runs a command, prints "wall-seconds cpu-seconds" (children included).
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1 || true
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/time"
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "corpus: ${#photos[@]} distinct photographs from Debian's wallpaper packages; $cores cores"
printf '%-20s %9s  %-22s %-22s %-22s %-22s  %s\n' "type (pictures)" "Galvora" "vips, 1 per core" \
  "vips, one process" "mogrify, all cores" "CPU, vips 1 per core" "CPU s/s: G, v/core, v, m; load before -> after"
for type in "${types[@]}"; do
  # The gallery line reads the baseline JPEGs and makes three files of each.
  source=$type style=() sizes=("100x:Q=50,interlace")
  if [ "$type" = gallery ]; then
    source=jpeg style=(--style gallery)
    sizes=("100x:Q=50,interlace" "200x:Q=50,interlace" "2048x2048:Q=85,interlace")
  fi
  make_type "$source"
  ext=$(extension "$type")
  dir="$corpus/$source"
  files=("$dir"/*."$ext")
  count=${#files[@]}
  before=$(load)
  rates=() ratioShare=() ratioOne=() ratioMagick=() ratioCpu=() cpu=(0 0 0 0)
  for ((round = 1; round <= rounds; round++)); do
    rm -rf "$dir/Smallprev" out-*
    mkdir -p out-share out-one out-magick
    read -r gw gc < <(timed "$galvora" --thumbnails --recreate-all --quiet --width 100 \
      --quality 50 "${style[@]}" --types "$ext" "$dir")
    made=$(find "$dir/Smallprev" -name '*.jpg' ! -name '*.2x.jpg' ! -name '*.web.jpg' 2>/dev/null | wc -l)
    [ "$made" -eq "$count" ] || echo "$type: Galvora made $made thumbnails of $count" >&2
    # One single-thread vipsthumbnail per core, file i to process i % cores.
    for ((c = 0; c < cores; c++)); do
      share=()
      for ((i = c; i < count; i += cores)); do share+=("${files[$i]}"); done
      printf '%s\0' "${share[@]}" >"share-$c"
    done
    # Every file, for the one process (read once per size).
    printf '%s\0' "${files[@]}" >all
    read -r sw sc < <(timed bash -c '
      cores=$1
      shift
      for ((c = 0; c < cores; c++)); do
        for size in "$@"; do
          xargs -0 env VIPS_CONCURRENCY=1 vipsthumbnail --size "${size%%:*}" \
            -o "$PWD/out-share/%s-${size%%:*}.jpg[${size#*:}]" <"share-$c"
        done &
      done
      wait' share "$cores" "${sizes[@]}")
    read -r ow oc < <(timed bash -c '
      files=$1
      shift
      for size in "$@"; do
        xargs -0 vipsthumbnail --size "${size%%:*}" \
          -o "$PWD/out-one/%s-${size%%:*}.jpg[${size#*:}]" <"$files"
      done' one all "${sizes[@]}")
    mw=0 mc=0
    if [ "$type" != gallery ]; then
      read -r mw mc < <(timed mogrify -path out-magick -thumbnail 100x -quality 50 \
        -interlace Plane -format jpg "${files[@]}")
    fi
    for out in out-share out-one; do
      n=$(find "$out" -name '*.jpg' | wc -l)
      [ "$n" -eq $((count * ${#sizes[@]})) ] || echo "$type: $out made $n files for $count" >&2
    done
    rates+=("$(awk -v n="$count" -v s="$gw" 'BEGIN {printf "%.2f", n / s}')")
    ratioShare+=("$(awk -v a="$sw" -v b="$gw" 'BEGIN {printf "%.2f", a / b}')")
    ratioOne+=("$(awk -v a="$ow" -v b="$gw" 'BEGIN {printf "%.2f", a / b}')")
    ratioMagick+=("$(awk -v a="$mw" -v b="$gw" 'BEGIN {printf "%.2f", a / b}')")
    ratioCpu+=("$(awk -v a="$sc" -v b="$gc" 'BEGIN {printf "%.2f", a / b}')")
    cpu=($(awk -v c="${cpu[*]}" -v v="$gc $gw $sc $sw $oc $ow $mc $mw" 'BEGIN {
      split(c, t); split(v, x)
      for (i = 0; i < 4; i++) printf "%.2f ", t[i + 1] + (x[2 * i + 2] > 0 ? x[2 * i + 1] / x[2 * i + 2] : 0)
    }'))
  done
  rm -rf "$dir/Smallprev"
  spread() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1}
      END {printf "%.2fx (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR]}'
  }
  median=$(printf '%s\n' "${rates[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  printf '%-20s %7s/s  %-22s %-22s %-22s %-22s  %s; %s -> %s\n' "$type ($count)" "$median" \
    "$(spread "${ratioShare[@]}")" "$(spread "${ratioOne[@]}")" "$(spread "${ratioMagick[@]}")" \
    "$(spread "${ratioCpu[@]}")" \
    "$(awk -v c="${cpu[*]}" -v r="$rounds" 'BEGIN {split(c, t); printf "%.2f %.2f %.2f %.2f", t[1] / r, t[2] / r, t[3] / r, t[4] / r}')" \
    "$before" "$(load)"
done
echo "Ratios: the peer's wall time (CPU time in the CPU column) over Galvora's, per round; above 1: Galvora is faster."
echo "The gallery line's mogrify column is 0: ImageMagick is not asked to make the three files."
