#!/usr/bin/env bash
# Installs what is missing, builds the program and every test in build-tests/
# (apart from scripts/run.sh's build/) and runs every test with CTest. Fails
# when a program CTest would run is not one this build makes, or is older
# than a source it is built from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tests"
bash "$root/scripts/deps.sh"

# Every C++ source is formatted with the repository's .clang-format.
mapfile -t unformatted < <(cd "$root" && git ls-files -z '*.cpp' '*.h' |
  xargs -0 -r -n 50 clang-format --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "test.sh: ${#unformatted[@]} files are not formatted (clang-format -i FILE), such as ${unformatted[0]}" >&2
  exit 1
fi

# ccache when the machine has it; none otherwise, whatever an earlier run chose.
launcher=""
if command -v ccache >/dev/null; then launcher=ccache; fi
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGALVORA_GUI=ON -DGALVORA_TESTS=ON -DGALVORA_BENCH=OFF -DGALVORA_FUZZ=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build "$build"

# The programs CTest runs: the first word of each test's command, and the
# second one when the first is a script of ours that starts it (the desktop
# tests run under tests/desktop/with_desktop.sh).
mapfile -t programs < <(ctest --test-dir "$build" --show-only=json-v1 |
  awk '/"command" *: *$/ { want = 1; next }
       want && /^ *\[ *$/ { next }
       want { gsub(/^ *"|",? *$/, ""); print; if ($0 !~ /\.sh$/) want = 0 }' | sort -u)

# Each of ours must be made by this build and be newer than every source file it is
# built from: the inputs Ninja knows for it and the headers its objects
# included, as the deps log recorded them.
cd "$build"
deps="$(mktemp)"
trap 'rm -f "$deps"' EXIT
ninja -t deps >"$deps"
sources_of() {
  ninja -t inputs "$1" | awk -v deps="$deps" '
    { used[$0] = 1 }
    END {
      while ((getline line < deps) > 0) {
        if (line ~ /: #deps /) { object = line; sub(/: #deps .*/, "", object); keep = (object in used) }
        else if (keep && line ~ /^ +[^ ]/) { sub(/^ +/, "", line); used[line] = 1 }
      }
      for (f in used) print f
    }' | xargs -r -d '\n' realpath -m | awk -v root="$root/" -v build="$build/" \
      'index($0, root) == 1 && index($0, build) != 1'
}
if [ "${#programs[@]}" -eq 0 ]; then
  echo "test.sh: CTest finds no test in $build" >&2
  exit 1
fi
stale=0
checked=0
for p in "${programs[@]}"; do
  target="${p#"$build"/}"
  # System programs (bash, a validator) that a test starts are not ours to build,
  # nor are our scripts.
  if [ "$target" = "$p" ] && [ "${p#"$root"/}" = "$p" ]; then continue; fi
  if [ "$target" = "$p" ] && [ "${p%.sh}" != "$p" ] && [ -f "$p" ]; then continue; fi
  checked=$((checked + 1))
  if [ "$target" = "$p" ] || ! ninja -t query "$target" >/dev/null 2>&1 || [ ! -f "$p" ]; then
    echo "test.sh: CTest would run $p, which this build does not make" >&2
    stale=1
    continue
  fi
  newer="$(sources_of "$target" | xargs -r -d '\n' sh -c 'find "$@" -maxdepth 0 -newer "$0"' "$p")"
  if [ -n "$newer" ]; then
    echo "test.sh: $target is older than $(wc -l <<<"$newer") of its sources, such as $(head -n 1 <<<"$newer")" >&2
    stale=1
  fi
done
if [ "$stale" -ne 0 ]; then exit 1; fi
echo "test.sh: $checked test programs, none older than its sources"

QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
