#!/usr/bin/env bash
# The page run on 20,000 pictures in one folder, classic style against gallery
# style (which also reads each picture's caption, date and position and checks
# its preview and 2x thumbnail), 100 pictures a page, in one run. Prints the
# median of five rounds of each, run in turn, and the ratio gallery/classic.
#   bench/pages.sh [BUILD_FOLDER] [COUNT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
count="${2:-20000}"

bash "$root/scripts/deps.sh"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALVORA_GUI=OFF -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
cmake --build "$build" --target bench_pages >/dev/null
bench="$build/bin/bench_pages"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$bench" make "$work/photos" "$count"
# Gallery thumbnails are the classic ones plus the previews and 2x thumbnails:
# one gallery thumbnail run serves both page runs.
"$bench" thumbnails "$work/photos" gallery >/dev/null
echo "$count pictures in one folder, 100 a page; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
classic=() gallery=()
for _ in 1 2 3 4 5; do
  read -r _ secs < <("$bench" pages "$work/photos" classic)
  classic+=("$secs")
  read -r _ secs < <("$bench" pages "$work/photos" gallery)
  gallery+=("$secs")
done
c=$(median "${classic[@]}")
g=$(median "${gallery[@]}")
printf 'page run, classic style: %s s\n' "$c"
printf 'page run, gallery style: %s s\n' "$g"
awk -v g="$g" -v c="$c" 'BEGIN {printf "gallery / classic: %.2f\n", g / c}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
