#!/usr/bin/env bash
# Builds the engine test with ThreadSanitizer in its own folder and runs it:
# every reader, the encoder and the worker pool, four workers against one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGALVORA_GUI=OFF \
  -DGALVORA_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_C_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" --target engine_test
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/engine/tsan.supp" \
  "$build/bin/engine_test"
