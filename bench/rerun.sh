#!/usr/bin/env bash
# Re-runs: Galvora's update-only run (thumbnails, then pages) over a tree of
# 50,000 unchanged pictures in 1,000 folders, against the first run that made
# them, and against `find` listing the size and time of every file of the tree
# (the least any tool that looks at each file must do). Then a dry run, and an
# update-only run after 500 pictures of 10 folders were replaced. Prints the
# seconds of each (the median of three rounds for the quick ones) and the
# ratio of the unchanged re-run to the first run: the goal is at most 5 %.
#   bench/rerun.sh [BUILD_FOLDER] [FOLDERS] [PICTURES_PER_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
folders="${2:-1000}"
per="${3:-50}"

bash "$root/scripts/deps.sh" plasma-workspace-wallpapers

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALVORA_GUI=OFF -DGALVORA_TESTS=OFF -DGALVORA_BENCH=ON >/dev/null
cmake --build "$build" --target bench_rerun >/dev/null
bench="$build/bin/bench_rerun"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The pictures: the 2560 x 1600 photographs the wallpaper package ships. At
# four megapixels they are smaller than a phone's, so the first run is quicker
# than on real photographs and the ratio harder to meet. Every picture is a
# hard link to one of them: the tree takes no room, and all of it stays in the
# page cache, which favours the first run too.
mapfile -t photos < <(find /usr/share/wallpapers -type f -path '*/images/2560x1600.jpg' | sort)
[ "${#photos[@]}" -gt 0 ] || { echo "rerun.sh: no photograph found" >&2; exit 1; }
tree="$work/tree"
mkdir -p "$tree/folder-0000"
for ((p = 0; p < per; p++)); do
  ln "${photos[p % ${#photos[@]}]}" "$tree/folder-0000/photo-$(printf '%03d' "$p").jpg"
done
for ((f = 1; f < folders; f++)); do
  cp -al "$tree/folder-0000" "$tree/folder-$(printf '%04d' "$f")"
done
pictures=$((folders * per))
echo "tree: $pictures pictures (${#photos[@]} photographs of 2560 x 1600) in $folders folders; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a + b}'; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
now() { date +%s.%N; }

read -r made pages removed tsec psec < <("$bench" "$tree" first)
[ "$made" -eq "$pictures" ] || echo "rerun.sh: the first run made $made thumbnails of $pictures" >&2
first=$(seconds "$tsec" "$psec")
printf '%-44s %8s s (thumbnails %s s, %s pages %s s)\n' "first run" "$first" "$tsec" "$pages" "$psec"

again=() finds=() dries=()
for _ in 1 2 3; do
  read -r made pages removed tsec psec < <("$bench" "$tree" update)
  [ "$made$pages$removed" = 000 ] || echo "rerun.sh: the re-run wrote $made thumbnails and $pages pages, removed $removed" >&2
  again+=("$(seconds "$tsec" "$psec")")
  t0=$(now)
  find "$tree" -type f -printf '%s %T@ %p\n' | sort >/dev/null
  finds+=("$(awk -v a="$t0" -v b="$(now)" 'BEGIN {printf "%.2f", b - a}')")
  read -r made pages removed tsec psec < <("$bench" "$tree" dry)
  dries+=("$(seconds "$tsec" "$psec")")
done
rerun=$(median "${again[@]}")
printf '%-44s %8s s (median of %s)\n' "update-only re-run, nothing changed" "$rerun" "${again[*]}" \
  "find -printf size and time | sort" "$(median "${finds[@]}")" "${finds[*]}" \
  "dry run, nothing changed" "$(median "${dries[@]}")" "${dries[*]}"
awk -v a="$rerun" -v b="$first" 'BEGIN {printf "re-run / first run: %.1f %% (goal: at most 5 %%)\n", 100 * a / b}'

# 500 pictures replaced by new files (new times, same pictures).
for ((f = 0; f < 10; f++)); do
  for file in "$tree/folder-$(printf '%04d' "$f")"/*.jpg; do
    cp "$file" "$file.new" && mv "$file.new" "$file"
  done
done
read -r made pages removed tsec psec < <("$bench" "$tree" update)
printf '%-44s %8s s (%s thumbnails made, %s pages written)\n' \
  "update-only re-run, $((10 * per)) pictures replaced" "$(seconds "$tsec" "$psec")" "$made" "$pages"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
