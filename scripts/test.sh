#!/usr/bin/env bash
# Builds everything and runs every test: the release build, the sanitizer build and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
# Each phase's heading says how long the run has taken so far, so a slow phase shows in any CI log.
phase() { echo "== $1 (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

phase "release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

phase "sanitizer build and tests"
# One clang build at -O1 with the sanitizers and libFuzzer's coverage hooks: the tests and the fuzz
# targets link the same instrumented libraries, compiled once.
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j "$jobs" -LE slow

phase "fuzz targets (short run)"
# Each target fuzzes for 20 s of its own, as many at once as there are cores; a finding fails the
# script, and its input is kept in build/asan/fuzz for a look.
out=build/asan/fuzz
fuzz_one() {
  local name=$1 f="build/asan/tests/fuzz/$1" rc=0
  mkdir -p "$out/corpus/$name"
  "$f" -max_total_time=20 -rss_limit_mb=2048 -timeout=10 -artifact_prefix="$out/" \
    "$out/corpus/$name" "tests/fuzz/corpus/$name" > "$out/$name.log" 2>&1 || rc=$?
  echo "$rc" > "$out/$name.rc"
}
fuzz_names=(fuzz_scene fuzz_store fuzz_timeline fuzz_levelc fuzz_settings)
for name in "${fuzz_names[@]}"; do
  rm -f "$out/$name.rc"
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
  fuzz_one "$name" &
done
wait
fuzz_failed=0
for name in "${fuzz_names[@]}"; do
  if [ "$(cat "$out/$name.rc" 2>/dev/null)" = 0 ]; then
    tail -n 2 "$out/$name.log"
  else
    tail -n 40 "$out/$name.log"; echo "fuzz: $name failed (log: $out/$name.log)"; fuzz_failed=1
  fi
done
(( fuzz_failed == 0 ))
# GH_SKIP_WEB=1 leaves the browser build out (it needs Emscripten and a first build of its libraries).
if [ -f scripts/web/test.sh ] && [ "${GH_SKIP_WEB:-0}" != 1 ]; then
  phase "browser build and test"
  bash scripts/web/test.sh
fi
echo "all tests passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
