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
# The preset builds only the fuzz targets and what they link, all of it instrumented.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
for name in fuzz_scene fuzz_store fuzz_timeline fuzz_levelc fuzz_settings; do
  f="build/fuzz/tests/fuzz/$name"
  mkdir -p "build/fuzz/corpus/$name"
  # A finding stops the script (pipefail); its input is kept in build/fuzz for a look.
  "$f" -max_total_time=20 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="build/fuzz/" \
    "build/fuzz/corpus/$name" "tests/fuzz/corpus/$name" 2>&1 | tail -n 2
done
# GH_SKIP_WEB=1 leaves the browser build out (it needs Emscripten and a first build of its libraries).
if [ -f scripts/web/test.sh ] && [ "${GH_SKIP_WEB:-0}" != 1 ]; then
  echo "== browser build and test"
  bash scripts/web/test.sh
fi
echo "all tests passed"
