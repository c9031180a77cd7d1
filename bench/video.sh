#!/bin/sh
# Peak resident memory and time (processor and clock) of one video's poster (container opened, the
# frame at a tenth of the video found and decoded, reduced for a thumbnail
# 100 wide, and for the gallery's 2048 preview), each in a process of its own
# under /usr/bin/time; beside it, ffmpeg on one thread doing the same (seek
# to the same time, one frame, scaled to 100 wide) as the peer. The clips
# are made by ffmpeg the first time and kept in the build folder.
#   bench/video.sh [BUILD]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${BUILD_DIR:-$root/build-bench}}
bash "$root/scripts/deps.sh" time
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DGALVORA_GUI=OFF -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
nice ninja -C "$build" bench_video
clips="$build/video-clips"
mkdir -p "$clips"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# name, seconds, then ffmpeg's arguments: a moving scene with sound, key
# frames every second as phones write them.
clip() {
  name=$1 seconds=$2 size=$3 rate=$4
  shift 4
  [ -s "$clips/$name" ] && return
  echo "making $name" >&2
  nice ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=s=$size:r=$rate:d=$seconds" \
    -f lavfi -i "sine=frequency=440:duration=$seconds" -shortest "$@" "$clips/$name"
}
clip 1080p30-h264.mp4 20 1920x1080 30 -c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac
clip 1080p30-h264-long-gop.mp4 60 1920x1080 30 -c:v libx264 -preset veryfast -g 600 -pix_fmt yuv420p -c:a aac
clip 4k60-h264.mp4 4 3840x2160 60 -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac
clip 4k60-hevc-hlg.mov 4 3840x2160 60 -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=60 \
  -tag:v hvc1 -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -c:a aac
clip portrait-1080p30-hevc.mov 10 1080x1920 30 -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=30 \
  -tag:v hvc1 -pix_fmt yuv420p -c:a aac
clip 1080p30-vp9.webm 10 1920x1080 30 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 4M -g 30 -c:a libopus
clip 720p25-mpeg4.avi 10 1280x720 25 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
# Each run: its peak in MB, processor seconds (user and system) and clock
# seconds; the processor time is the figure to compare on a busy machine.
measure() {
  set -- $(tail -1 "$1")
  echo "$(( $1 / 1024 )) $(awk -v u="$3" -v s="$4" 'BEGIN { printf "%.2f", u + s }') $2"
}
printf '%-28s %7s  %-10s %7s %6s %6s  %-10s %7s %6s %6s  %7s %6s %6s\n' video "file MB" \
  thumbnail "peak MB" "cpu s" "s" preview "peak MB" "cpu s" "s" "peer MB" "cpu s" "s"
for f in "$clips"/*; do
  name=$(basename "$f")
  run() {
    if /usr/bin/time -f '%M %e %U %S' -o "$dir/time" "$build/bin/bench_video" "$f" "$@" >"$dir/out" 2>&1; then
      result=$(cut -d, -f1 "$dir/out" | sed 's/^poster //')
    else
      result=failed
    fi
    echo "$result $(measure "$dir/time")"
  }
  thumb=$(run 100)
  preview=$(run 100 2048)
  # The peer: the same time in, one frame, one thread.
  seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  at=$(awk -v d="$seconds" 'BEGIN { t = d / 10; if (t > 10) t = 10; printf "%.2f", t }')
  if /usr/bin/time -f '%M %e %U %S' -o "$dir/peer" ffmpeg -nostdin -loglevel error -y -threads 1 \
    -ss "$at" -i "$f" -frames:v 1 -vf scale=100:-2 -threads 1 "$dir/peer.jpg" 2>/dev/null; then
    peer=$(measure "$dir/peer")
  else
    peer="failed - -"
  fi
  printf '%-28s %7s  %-10s %7s %6s %6s  %-10s %7s %6s %6s  %7s %6s %6s\n' "$name" \
    "$(( $(stat -c %s "$f") / 1048576 ))" $thumb $preview $peer
done
