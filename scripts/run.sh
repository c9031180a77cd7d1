#!/usr/bin/env bash
# Installs what is missing, builds Galvora in build/ and starts it. The tests
# have a build folder of their own (scripts/test.sh), so the two never mix.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
bash "$root/scripts/deps.sh"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DGALVORA_GUI=ON -DGALVORA_TESTS=OFF -DGALVORA_BENCH=OFF -DGALVORA_FUZZ=OFF >/dev/null
cmake --build "$build" --target Galvora
exec "$build/out/Galvora"
