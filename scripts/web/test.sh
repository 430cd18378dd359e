#!/usr/bin/env bash
# test.sh - the browser test: builds the web page, then plays it in headless Chromium with phone
# touch emulation (web/test/browser_test.mjs). When the web build cannot be made here (no
# Emscripten, no Debian sources, no Chromium, no npm registry) it prints "skipped: <reason>"
# and exits 0, so CI stays green on machines without them.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
skip() { echo "skipped: $*"; exit 0; }
t0=$SECONDS

# The first build of the third-party libraries takes a long time on a small machine; there it is
# done only when asked for (GH_WEB=1), and later runs reuse it from the machine's cache.
cold=0
for stamp in sdl2 bullet recast stb; do [ -f "$GH_WEB_PREFIX/.$stamp.done" ] || cold=1; done
if [ "$cold" = 1 ] && [ "$(nproc)" -lt 4 ] && [ "${GH_WEB:-0}" != 1 ]; then
    skip "the browser build's libraries are not built yet and this machine has $(nproc) cores; GH_WEB=1 builds them (once, into $GH_WEB_CACHE)"
fi

# Emscripten's front end may lag the desktop compilers: one second on the game's routine header
# (coroutines, the waits) tells before the libraries are built for nothing. A gap there is a real
# failure of the web build, not a reason to skip it.
if ! reason="$(gh_web_tools_missing)"; then
    gh_web_setup_emscripten
    mkdir -p "$GH_WEB_BUILD/probe"
    printf '#include "engine/core/routine.h"\ngh::Routine Blink(float s) { co_await gh::WaitSeconds(s); co_await gh::NextFrame(); }\n' \
        > "$GH_WEB_BUILD/probe/p.cpp"
    if ! em++ -std=c++20 -Wno-deprecated-experimental-coroutine -I"$GH_ROOT" -I"$GH_ROOT/scripts/web" \
            -c "$GH_WEB_BUILD/probe/p.cpp" -o "$GH_WEB_BUILD/probe/p.o" > "$GH_WEB_BUILD/probe/log" 2>&1; then
        head -20 "$GH_WEB_BUILD/probe/log"
        echo "web build failed: this Emscripten cannot compile the game's routines ($GH_WEB_BUILD/probe/p.cpp)"
        exit 1
    fi
fi

mkdir -p "$GH_WEB_BUILD"
bash "$GH_ROOT/scripts/web/build.sh" > "$GH_WEB_BUILD/build.log" 2>&1
rc=$?
if [ $rc = 3 ]; then skip "the web build cannot be made here: $(tail -1 "$GH_WEB_BUILD/build.log")"; fi
if [ $rc != 0 ]; then tail -40 "$GH_WEB_BUILD/build.log"; echo "web build failed (full log: $GH_WEB_BUILD/build.log)"; exit 1; fi

if ! command -v chromium >/dev/null 2>&1; then
    [ "$(id -u)" = 0 ] && apt-get install -y -q chromium >/dev/null 2>&1
    command -v chromium >/dev/null 2>&1 || skip "Debian's chromium is not installed and cannot be installed here"
fi
command -v node >/dev/null 2>&1 || skip "node is not installed"
if [ ! -d "$GH_ROOT/web/test/node_modules/playwright-core" ]; then
    (cd "$GH_ROOT/web/test" && npm ci --no-audit --no-fund >/dev/null 2>&1) || skip "playwright-core cannot be installed from npm here"
fi

echo "[web] web build ready after $((SECONDS - t0)) s; running the browser test"
node "$GH_ROOT/web/test/browser_test.mjs" --app "$GH_WEB_OUT/site"
rc=$?
echo "[web] browser test took $((SECONDS - t0)) s in all"
exit $rc
