#!/usr/bin/env bash
# Builds everything and runs every test: the release build, the sanitizer build and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

echo "== sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs" -LE slow

echo "== fuzz targets (short run)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_scene fuzz_store fuzz_timeline
for f in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="tests/fuzz/corpus/$(basename "$f")"
  mkdir -p "build/fuzz/corpus/$(basename "$f")"
  "$f" -max_total_time=20 -rss_limit_mb=2048 "build/fuzz/corpus/$(basename "$f")" "$corpus" 2>&1 | tail -n 2
done
# GH_SKIP_WEB=1 leaves the browser build out (it needs Emscripten and a first build of its libraries).
if [ -f scripts/web/test.sh ] && [ "${GH_SKIP_WEB:-0}" != 1 ]; then
  echo "== browser build and test"
  bash scripts/web/test.sh
fi
echo "all tests passed"
