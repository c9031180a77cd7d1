#!/usr/bin/env bash
# Collection speed: Galvora's collection step (the walk of a folder tree for
# every picture type ticked in a new installation, and the sort of the list)
# against `find TREE -type f | sort` on the same tree of 100,000 files in
# 1,000 folders, page cache warm. Galvora's time is measured inside its
# process, so start-up is left aside; find | sort is the whole pipeline.
# Prints the median of five rounds of each, taken in turn, their ratio and
# the machine's load.
#   bench/collection.sh [BUILD_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALVORA_GUI=OFF \
  -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
cmake --build "$build" --target bench_collection >/dev/null
bench="$build/bin/bench_collection"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 20 years of 50 albums of 100 files: photographs as cameras and phones name
# them, with a few sidecar files among them.
tree="$work/Photos"
for y in $(seq 2005 2024); do
  for a in $(seq -w 1 50); do
    d="$tree/$y/Album $a"
    mkdir -p "$d"
    (cd "$d" && touch IMG_{1001..1080}.JPG DSC{2001..2012}.png "Été "{1..4}.jpeg notes{1..4}.xmp)
  done
done
files=$(find "$tree" -type f | wc -l)
echo "tree: $files files in $(find "$tree" -mindepth 2 -type d | wc -l) folders; $(nproc) cores; LC_ALL=${LC_ALL:-} LANG=${LANG:-}"

now() { date +%s.%N; }
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
galvora=()
peer=()
for round in 1 2 3 4 5 6; do
  g=$("$bench" "$tree" 1 | head -n 1)
  s=$(now)
  find "$tree" -type f | sort >/dev/null
  p=$(awk -v a="$s" -v b="$(now)" 'BEGIN {printf "%.4f", b - a}')
  # The first round warms the caches and is not counted.
  if [ "$round" -gt 1 ]; then
    galvora+=("$g")
    peer+=("$p")
  fi
done
found=$("$bench" "$tree" 1 | awk 'NR > 1 { printf "%s%s", sep, $0; sep = ", " }')
g=$(printf '%s\n' "${galvora[@]}" | median)
p=$(printf '%s\n' "${peer[@]}" | median)
echo "galvora collection: $g s ($found)"
echo "find | sort:        $p s"
awk -v g="$g" -v p="$p" 'BEGIN {printf "ratio: %.2f (galvora / find | sort)\n", g / p}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
