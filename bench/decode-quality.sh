#!/usr/bin/env bash
# How close progressive thumbnails read from their DC come to the real
# picture: the photographs of bench/thumbnails-corpus.sh encoded as
# progressive JPEGs by several encoders (libjpeg's cjpeg with three scan
# scripts, three qualities and three subsamplings; jpegtran's lossless
# progressive rewrite; ImageMagick; libvips), each beside its baseline twin,
# then compared by bench_dc_quality (PSNR against the full decode reduced by
# area: every scan at 1/8, the reader, and the DC alone with box or
# interpolated chroma; difference from the twin's thumbnail).
#   bench/decode-quality.sh [BUILD_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
. "$root/bench/thumbnails-corpus.sh"
bash "$root/scripts/deps.sh" "${corpus_packages[@]}" libjpeg-turbo-progs libvips-tools

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALVORA_GUI=OFF \
  -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
nice ninja -C "$build" bench_dc_quality >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t photos < <(corpus_pictures)

# Scan scripts beside libjpeg's own (-progressive): the whole DC in one
# interleaved scan, and DC per component with its two low bits refined late.
cat >"$work/full-dc.scans" <<'SCANS'
0,1,2: 0-0, 0, 0;
0: 1-5, 0, 0;
1: 1-63, 0, 0;
2: 1-63, 0, 0;
0: 6-63, 0, 0;
SCANS
cat >"$work/separate-dc.scans" <<'SCANS'
0: 0-0, 0, 2;
1: 0-0, 0, 2;
2: 0-0, 0, 2;
0: 1-63, 0, 1;
1: 1-63, 0, 1;
2: 1-63, 0, 1;
0: 0-0, 2, 1;
1: 0-0, 2, 1;
2: 0-0, 2, 1;
0: 0-0, 1, 0;
1: 0-0, 1, 0;
2: 0-0, 1, 0;
0: 1-63, 1, 0;
1: 1-63, 1, 0;
2: 1-63, 1, 0;
SCANS

list="$work/cases"
n=0
for photo in "${photos[@]}"; do
  n=$((n + 1))
  name="$(printf '%02d' $n)-$(basename "${photo%.*}")"
  djpeg -rgb -pnm "$photo" >"$work/src.ppm"
  # libjpeg's encoder, every combination, on every third photograph.
  if [ $((n % 3)) -eq 1 ]; then
    for q in 50 75 90; do
      for s in 2x2 2x1 1x1; do
        twin="$work/$name-cjpeg-q$q-$s-baseline.jpg"
        cjpeg -quality $q -sample $s -outfile "$twin" "$work/src.ppm"
        for script in standard full-dc separate-dc; do
          out="$work/$name-cjpeg-q$q-$s-$script.jpg"
          if [ $script = standard ]; then
            cjpeg -quality $q -sample $s -progressive -outfile "$out" "$work/src.ppm"
          else
            cjpeg -quality $q -sample $s -scans "$work/$script.scans" -outfile "$out" "$work/src.ppm"
          fi
          printf '%s\t%s\t%s\n' "$name cjpeg q$q $s $script" "$out" "$twin" >>"$list"
        done
      done
    done
  fi
  # jpegtran: the same coefficients, rewritten progressive.
  twin="$work/$name-jt-baseline.jpg"
  cjpeg -quality 85 -outfile "$twin" "$work/src.ppm"
  jpegtran -progressive -copy all -outfile "$work/$name-jt.jpg" "$twin"
  printf '%s\t%s\t%s\n' "$name jpegtran q85 2x2" "$work/$name-jt.jpg" "$twin" >>"$list"
  # ImageMagick and libvips with their own defaults (4:2:0 below quality 90).
  convert "$work/src.ppm" -quality 80 "$work/$name-im-baseline.jpg"
  convert "$work/src.ppm" -quality 80 -interlace Plane "$work/$name-im.jpg"
  printf '%s\t%s\t%s\n' "$name imagemagick q80" "$work/$name-im.jpg" "$work/$name-im-baseline.jpg" >>"$list"
  vips copy "$work/src.ppm" "$work/$name-vips-baseline.jpg[Q=92]"
  vips copy "$work/src.ppm" "$work/$name-vips.jpg[Q=92,interlace]"
  printf '%s\t%s\t%s\n' "$name vips q92" "$work/$name-vips.jpg" "$work/$name-vips-baseline.jpg" >>"$list"
done
echo "${#photos[@]} photographs, $(wc -l <"$list") progressive files; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bin/bench_dc_quality" "$list"
