#!/bin/sh
# Peak resident memory and time of one thumbnail (read, reduce, encode) of a
# 100-megapixel JPEG, PNG and TIFF, and of each decompression bomb, each in a
# process of its own under /usr/bin/time; the same pictures through
# vipsthumbnail (one thread) as the peer. Goal: at most 160 MB per picture
# for the whole process.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
bash "$root/scripts/deps.sh" libvips-tools time
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DGALVORA_GUI=OFF -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
nice ninja -C "$build" bench_memory
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bin/bench_memory" write "$dir"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-24s %10s %-26s %9s %9s %16s %9s\n' picture "file KB" result "peak MB" "s" "peer peak MB" "peer s"
for f in "$dir"/photo-100mp.* "$dir"/bomb-*; do
  name=$(basename "$f")
  res=$(/usr/bin/time -f '%M %e' -o "$dir/time" "$build/bin/bench_memory" thumb "$f" 2>/dev/null || echo failed)
  set -- $(cat "$dir/time")
  ours_mb=$(( $1 / 1024 ))
  ours_s=$2
  peer_mb=- peer_s=-
  if command -v vipsthumbnail >/dev/null 2>&1; then
    if VIPS_CONCURRENCY=1 /usr/bin/time -f '%M %e' -o "$dir/peer" vipsthumbnail "$f" -s 200 -o "$dir/peer-%s.jpg" >/dev/null 2>&1; then
      set -- $(tail -1 "$dir/peer")
      peer_mb=$(( $1 / 1024 ))
      peer_s=$2
    else
      peer_mb=fails
    fi
  fi
  printf '%-24s %10s %-26s %9s %9s %16s %9s\n' "$name" $(( $(stat -c %s "$f") / 1024 )) \
    "$res" "$ours_mb" "$ours_s" "$peer_mb" "$peer_s"
done
