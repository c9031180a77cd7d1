# Sourced by the benchmarks: picks distinct photographs of at least two
# megapixels from Debian's wallpaper packages and prints their paths, one a
# line. Photographs are the JPEG files (the PNG files are drawings). A
# picture shipped in several sizes counts once, at its largest; symlinks and
# identical files are left out.
#   . bench/thumbnails-corpus.sh; corpus_pictures >list
corpus_packages=(plasma-workspace-wallpapers mate-backgrounds ukui-wallpapers imagemagick)

corpus_pictures() {
  {
    find /usr/share/wallpapers/*/contents/images /usr/share/backgrounds -type f \
      \( -iname '*.jpg' -o -iname '*.jpeg' \) 2>/dev/null |
      while IFS= read -r f; do
        size=$(identify -ping -format '%w %h' "$f[0]" 2>/dev/null) || continue
        printf '%s %s\n' "$size" "$f"
      done
  } | awk '$1 * $2 >= 2000000 {
        f = substr($0, index($0, $3)); key = f
        # Plasma: one folder per wallpaper, one file per size; elsewhere
        # sizes are named Name_WxH.
        if (match(f, "/contents/images/")) key = substr(f, 1, RSTART)
        else sub(/(_[0-9]+x[0-9]+)?\.[^.\/]*$/, "", key)
        if ($1 * $2 > best[key]) { best[key] = $1 * $2; path[key] = f }
      }
      END { for (k in path) print path[k] }' |
    while IFS= read -r f; do printf '%s %s\n' "$(md5sum <"$f" | cut -c1-32)" "$f"; done |
    sort -u -k1,1 | cut -d' ' -f2- | sort
}
