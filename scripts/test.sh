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
# Each target fuzzes for 20 s of its own, as many at once as there are cores; a finding fails the
# script, and its input is kept in build/fuzz for a look.
fuzz_one() {
  local name=$1 f="build/fuzz/tests/fuzz/$1" rc=0
  mkdir -p "build/fuzz/corpus/$name"
  "$f" -max_total_time=20 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="build/fuzz/" \
    "build/fuzz/corpus/$name" "tests/fuzz/corpus/$name" > "build/fuzz/$name.log" 2>&1 || rc=$?
  echo "$rc" > "build/fuzz/$name.rc"
}
fuzz_names=(fuzz_scene fuzz_store fuzz_timeline fuzz_levelc fuzz_settings)
for name in "${fuzz_names[@]}"; do
  rm -f "build/fuzz/$name.rc"
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
  fuzz_one "$name" &
done
wait
fuzz_failed=0
for name in "${fuzz_names[@]}"; do
  if [ "$(cat "build/fuzz/$name.rc" 2>/dev/null)" = 0 ]; then
    tail -n 2 "build/fuzz/$name.log"
  else
    tail -n 40 "build/fuzz/$name.log"; echo "fuzz: $name failed (log: build/fuzz/$name.log)"; fuzz_failed=1
  fi
done
(( fuzz_failed == 0 ))
# GH_SKIP_WEB=1 leaves the browser build out (it needs Emscripten and a first build of its libraries).
if [ -f scripts/web/test.sh ] && [ "${GH_SKIP_WEB:-0}" != 1 ]; then
  echo "== browser build and test"
  bash scripts/web/test.sh
fi
echo "all tests passed"
