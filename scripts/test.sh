#!/usr/bin/env bash
# Installs what is missing, builds the program and every test in build-tests/
# (apart from scripts/run.sh's build/) and runs every test with CTest. Fails
# when a program CTest would run is not one this build makes, or is older
# than the sources it is built from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tests"
bash "$root/scripts/deps.sh"
# ccache when the machine has it; none otherwise, whatever an earlier run chose.
launcher=""
if command -v ccache >/dev/null; then launcher=ccache; fi
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGALVORA_GUI=ON -DGALVORA_TESTS=ON -DGALVORA_BENCH=OFF -DGALVORA_FUZZ=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build "$build"

# The programs CTest runs: the first word of each test's command.
mapfile -t programs < <(ctest --test-dir "$build" --show-only=json-v1 |
  awk '/"command" *: *$/ { want = 1; next }
       want && /^ *\[ *$/ { next }
       want { gsub(/^ *"|",? *$/, ""); print; want = 0 }' | sort -u)
targets=()
for p in "${programs[@]}"; do
  case "$p" in
    "$build"/*) targets+=("${p#"$build"/}") ;;
    *) echo "test.sh: CTest would run $p, which this build does not make" >&2; exit 1 ;;
  esac
done
# Ninja knows what each one is built from, headers included: nothing to redo
# means none is older than its sources.
if ! explain=$(ninja -C "$build" -n -d explain "${targets[@]}" 2>&1) ||
   ! grep -q '^ninja: no work to do' <<<"$explain"; then
  echo "test.sh: test programs out of date with their sources:" >&2
  grep -E 'older than|unknown target|missing' <<<"$explain" >&2 || echo "$explain" >&2
  exit 1
fi
echo "test.sh: ${#targets[@]} test programs, none older than its sources"

cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
